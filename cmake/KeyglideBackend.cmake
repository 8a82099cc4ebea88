# The backend the application talks to. Both are build settings, never runtime preferences.
# The defaults point at the local backend started by scripts/backend.
set(KEYGLIDE_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Base URL of the Supabase project")
set(KEYGLIDE_PUBLISHABLE_KEY "" CACHE STRING
    "Publishable (anon) API key of the Supabase project; empty means the local backend's development key")

# The running program never meets a broken backend URL: it is checked here, once, at configure time.
# Accepted: http(s)://host[:port][/path], with plain http only for a loopback host.
function(keyglide_check_backend_url url)
    set(host_re "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*|\\[[0-9A-Fa-f:.]+\\])")
    if(NOT url MATCHES "^(https?)://${host_re}(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
        message(FATAL_ERROR "KEYGLIDE_BACKEND_URL \"${url}\" is not a valid http(s) URL "
                            "(expected https://<ref>.supabase.co)")
    endif()
    string(REGEX REPLACE "^https?://" "" rest "${url}")
    string(REGEX REPLACE "[/].*$" "" authority "${rest}")
    if(authority MATCHES "^\\[")
        string(REGEX REPLACE "^\\[([^]]*)\\].*$" "\\1" host "${authority}")
    else()
        string(REGEX REPLACE ":[0-9]+$" "" host "${authority}")
    endif()
    if(authority MATCHES ":([0-9]+)$")
        if(CMAKE_MATCH_1 GREATER 65535 OR CMAKE_MATCH_1 EQUAL 0)
            message(FATAL_ERROR "KEYGLIDE_BACKEND_URL \"${url}\" has an invalid port")
        endif()
    endif()
    string(TOLOWER "${host}" host)
    if(url MATCHES "^http://")
        if(NOT (host STREQUAL "localhost" OR host STREQUAL "::1"
                OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$"))
            message(FATAL_ERROR "KEYGLIDE_BACKEND_URL \"${url}\" uses plain http to a host that is not "
                                "the loopback; use https")
        endif()
    endif()
endfunction()

keyglide_check_backend_url("${KEYGLIDE_BACKEND_URL}")
string(REGEX REPLACE "/+$" "" KEYGLIDE_BACKEND_URL_RESOLVED "${KEYGLIDE_BACKEND_URL}")

# An empty key means the local backend's development key, read from its dev.env.
set(KEYGLIDE_PUBLISHABLE_KEY_RESOLVED "${KEYGLIDE_PUBLISHABLE_KEY}")
if(KEYGLIDE_PUBLISHABLE_KEY_RESOLVED STREQUAL "")
    set(dev_env "${PROJECT_SOURCE_DIR}/backend/local/dev.env")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dev_env}")
    file(STRINGS "${dev_env}" key_line REGEX "^KEYGLIDE_PUBLISHABLE_KEY=")
    string(REGEX REPLACE "^KEYGLIDE_PUBLISHABLE_KEY=" "" KEYGLIDE_PUBLISHABLE_KEY_RESOLVED "${key_line}")
    string(STRIP "${KEYGLIDE_PUBLISHABLE_KEY_RESOLVED}" KEYGLIDE_PUBLISHABLE_KEY_RESOLVED)
endif()
if(NOT KEYGLIDE_PUBLISHABLE_KEY_RESOLVED MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "KEYGLIDE_PUBLISHABLE_KEY is empty or not a valid key "
                        "(letters, digits, '.', '_' and '-' only)")
endif()

# The throwaway local backend of the tests: CTest fixture "backend" (tests/backend/). Tests that
# need it declare FIXTURES backend and ENVIRONMENT ${KEYGLIDE_TEST_BACKEND_ENV}. The fixture takes
# free ports when it starts and writes the addresses to test.env in its folder, named by
# KEYGLIDE_TEST_BACKEND_FILE; the ports below only pin them (empty: free ports).
set(KEYGLIDE_TEST_PG_PORT "" CACHE STRING "PostgreSQL port of the test backend (empty: a free one)")
set(KEYGLIDE_TEST_BACKEND_PORT "" CACHE STRING
    "Port of the test server that confirms sign-ups at once (empty: a free one)")
set(KEYGLIDE_TEST_BACKEND_CONFIRM_PORT "" CACHE STRING
    "Port of the test server that requires e-mail confirmation (empty: a free one)")
set(KEYGLIDE_TEST_BACKEND_DIR ${PROJECT_BINARY_DIR}/test-backend)
file(STRINGS ${PROJECT_SOURCE_DIR}/backend/local/dev.env _keyglide_key_line REGEX "^KEYGLIDE_PUBLISHABLE_KEY=")
string(REPLACE "KEYGLIDE_PUBLISHABLE_KEY=" "" _keyglide_dev_key "${_keyglide_key_line}")
set(KEYGLIDE_TEST_BACKEND_ENV
    "KEYGLIDE_TEST_BACKEND_FILE=${KEYGLIDE_TEST_BACKEND_DIR}/test.env"
    "KEYGLIDE_TEST_PUBLISHABLE_KEY=${_keyglide_dev_key}")
