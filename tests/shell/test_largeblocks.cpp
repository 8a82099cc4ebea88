#include "shell/largeblocks.h"

#include <QTest>

#include <cstddef>
#include <cstdlib>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TestLargeBlocks : public QObject {
    Q_OBJECT

private slots:
    // A block the size of a small picture is mapped on its own even after a larger one was freed,
    // which by default raises the allocator's threshold and keeps later blocks in its heap.
    void largeBlocksAreMappedOnTheirOwn() {
#if defined(__GLIBC__)
        mapLargeBlocksOnTheirOwn();
        const auto mapped = [] { return mallinfo2().hblks; };
        using Block = std::unique_ptr<void, decltype(&std::free)>;
        Block large(std::malloc(std::size_t{8} << 20), &std::free);
        QVERIFY(large != nullptr);
        large.reset();
        const std::size_t before = mapped();
        Block block(std::malloc(std::size_t{300} << 10), &std::free);
        QVERIFY(block != nullptr);
        QCOMPARE(mapped(), before + 1);
        block.reset();
        QCOMPARE(mapped(), before);
#else
        QSKIP("only glibc's allocator is tuned");
#endif
    }
};

QTEST_GUILESS_MAIN(TestLargeBlocks)
#include "test_largeblocks.moc"
