#include "platform/x11servertime.h"

#include "platform/x11.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <xcb/sync.h>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_sync_counter_t findServerTimeCounter(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_sync_id);
    if (extension == nullptr || extension->present == 0) {
        return XCB_NONE;
    }
    // The protocol asks for Initialize before any other request of the extension.
    std::free(xcb_sync_initialize_reply(
        connection, xcb_sync_initialize(connection, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION),
        nullptr));
    const Reply<xcb_sync_list_system_counters_reply_t> counters(
        xcb_sync_list_system_counters_reply(connection, xcb_sync_list_system_counters(connection),
                                            nullptr),
        &std::free);
    if (!counters) {
        return XCB_NONE;
    }
    // Walked by hand: on the wire an entry is a counter (4 bytes), a resolution (8), a name's
    // length (2) and the name padded to four bytes, which libxcb's 16-byte struct misreads.
    constexpr std::string_view serverTime = "SERVERTIME";
    constexpr std::size_t headerSize = 14;
    constexpr std::size_t nameLengthAt = 12;
    const auto* entry = reinterpret_cast<const uint8_t*>(counters.get() + 1);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(counters.get()) +
                         sizeof(xcb_sync_list_system_counters_reply_t) +
                         std::size_t{counters->length} * 4;
    for (uint32_t i = 0; i < counters->counters_len && entry + headerSize <= end; ++i) {
        xcb_sync_counter_t counter = XCB_NONE;
        uint16_t nameLength = 0;
        std::memcpy(&counter, entry, sizeof counter);
        std::memcpy(&nameLength, entry + nameLengthAt, sizeof nameLength);
        const uint8_t* name = entry + headerSize;
        if (name + nameLength > end) {
            break;
        }
        if (std::string_view(reinterpret_cast<const char*>(name), nameLength) == serverTime) {
            return counter;
        }
        entry += (headerSize + nameLength + 3) & ~std::size_t{3};
    }
    return XCB_NONE;
}

} // namespace

quint32 X11ServerTime::now() {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr) {
        return 0;
    }
    // The application keeps one connection for its whole life, so the counter is looked up once.
    static const xcb_sync_counter_t counter = findServerTimeCounter(connection);
    if (counter == XCB_NONE) {
        return 0;
    }
    const Reply<xcb_sync_query_counter_reply_t> value(
        xcb_sync_query_counter_reply(connection, xcb_sync_query_counter(connection, counter),
                                     nullptr),
        &std::free);
    // X timestamps are the server's milliseconds modulo 2^32: the counter's low word.
    return value ? value->counter_value.lo : 0;
}
