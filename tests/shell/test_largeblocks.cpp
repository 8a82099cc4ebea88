#include "shell/largeblocks.h"

#include <QTest>

#include <cstddef>
#include <cstdlib>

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
        void* large = std::malloc(std::size_t{8} << 20);
        QVERIFY(large != nullptr);
        std::free(large);
        const std::size_t before = mapped();
        void* block = std::malloc(std::size_t{300} << 10);
        QVERIFY(block != nullptr);
        QCOMPARE(mapped(), before + 1);
        std::free(block);
        QCOMPARE(mapped(), before);
#else
        QSKIP("only glibc's allocator is tuned");
#endif
    }
};

QTEST_GUILESS_MAIN(TestLargeBlocks)
#include "test_largeblocks.moc"
