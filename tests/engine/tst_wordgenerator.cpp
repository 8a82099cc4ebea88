#include "engine/seededrandomsource.h"
#include "engine/wordgenerator.h"
#include "engine/wordlist.h"

#include <QSet>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// Hands out a fixed sequence of values, then repeats it.
class ScriptedSource final : public RandomSource {
public:
    explicit ScriptedSource(QList<quint64> values) : m_values(std::move(values)) {}
    quint64 next64() override { return m_values.at(m_position++ % m_values.size()); }

private:
    QList<quint64> m_values;
    qsizetype m_position = 0;
};

WordGenerator seeded(QStringList pool, quint64 seed) {
    return WordGenerator(std::move(pool), std::make_unique<SeededRandomSource>(seed));
}

// The built-in list: every word, in its order.
const char* const english200Text =
    "the be of and a to in he have it that for they with as not on she at by this we you do but "
    "from or which one would all will there say who make when can more if no man out other so "
    "what time up go about than into could state only new year some take come these know see "
    "use get like then first any work now may such give over think most even find day also "
    "after way many must look before great back through long where much should well people down "
    "own just because good each those feel seem how high too place little world very still "
    "nation hand old life tell write become here show house both between need mean call develop "
    "under last right move thing general school never same another begin while number part turn "
    "real leave might want point form off child few small since against ask late home interest "
    "large person end open public follow during present without again hold govern around "
    "possible head consider word program problem however lead system set order eye plan run "
    "keep face fact group play stand increase early course change help line";

} // namespace

class WordGeneratorTest : public QObject {
    Q_OBJECT

private slots:
    void english200() {
        const QStringList& words = WordList::english200();
        QCOMPARE(words, QString::fromLatin1(english200Text).split(QLatin1Char(' ')));
        QCOMPARE(words.size(), 199);
        QVERIFY(words.contains("a"));
        QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), 199);
        for (const QString& word : words) {
            QVERIFY2(word.size() >= 1 && word.size() <= 8, qPrintable(word));
            for (QChar c : word) {
                QVERIFY2(c >= QLatin1Char('a') && c <= QLatin1Char('z'), qPrintable(word));
            }
        }
        QCOMPARE(&WordList::english200(), &words);
    }

    void english200BuiltOnceAcrossThreads() {
        const QStringList* seen[2] = {};
        std::thread a([&] { seen[0] = &WordList::english200(); });
        std::thread b([&] { seen[1] = &WordList::english200(); });
        a.join();
        b.join();
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(seen[0]->size(), 199);
    }

    void countZeroLeavesRecent() {
        WordGenerator generator = seeded(WordList::english200(), 1);
        generator.next(2);
        const QStringList recent = generator.recent;
        QVERIFY(generator.next(0).isEmpty());
        QVERIFY(generator.next(-3).isEmpty());
        QCOMPARE(generator.recent, recent);
    }

    void noNearRepeatAcrossCalls_data() {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<QList<qsizetype>>("counts");
        QTest::newRow("single words") << quint64(1) << QList<qsizetype>(2000, 1);
        QTest::newRow("pairs") << quint64(2) << QList<qsizetype>(1000, 2);
        QTest::newRow("engine-like") << quint64(3) << QList<qsizetype>{100, 50, 50, 50, 50, 50};
        QTest::newRow("mixed") << quint64(4) << QList<qsizetype>{3, 0, 1, 7, 0, 2, 500, 1, 1};
    }
    void noNearRepeatAcrossCalls() {
        QFETCH(quint64, seed);
        QFETCH(QList<qsizetype>, counts);
        WordGenerator generator = seeded(WordList::english200(), seed);
        QStringList all;
        for (qsizetype count : counts) {
            const QStringList words = generator.next(count);
            QCOMPARE(words.size(), count);
            all += words;
            QVERIFY(generator.recent.size() <= 2);
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            for (qsizetype back = 1; back <= 2 && back <= i; ++back) {
                QVERIFY2(all.at(i) != all.at(i - back), qPrintable(QString::number(i)));
            }
        }
        QCOMPARE(generator.recent, all.mid(all.size() - 2));
    }

    void clearedRecentAllowsAnyWord() {
        // The source always points at "a" (index 0); with it in `recent`, the next pick
        // is forced elsewhere; once cleared, "a" comes back.
        QStringList pool{"a", "b", "c", "d"};
        WordGenerator generator(pool, std::make_unique<ScriptedSource>(QList<quint64>{0, 1}));
        QCOMPARE(generator.next(2), (QStringList{"a", "b"}));
        generator.recent.clear();
        QCOMPARE(generator.next(1), QStringList{"a"});
    }

    void smallPools_data() {
        QTest::addColumn<QStringList>("pool");
        QTest::addColumn<QList<quint64>>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one word") << QStringList{"x"} << QList<quint64>{5, 9, 12}
                                  << QStringList{"x", "x", "x", "x"};
        QTest::newRow("three words repeat")
            << QStringList{"x", "y", "z"} << QList<quint64>{3} << QStringList{"x", "x", "x", "x"};
        QTest::newRow("four words reject")
            << QStringList{"w", "x", "y", "z"} << QList<quint64>{0, 0, 1, 0, 1, 2}
            << QStringList{"w", "x", "y", "w"};
    }
    void smallPools() {
        QFETCH(QStringList, pool);
        QFETCH(QList<quint64>, script);
        QFETCH(QStringList, expected);
        WordGenerator generator(pool, std::make_unique<ScriptedSource>(script));
        QCOMPARE(generator.next(expected.size()), expected);
    }

    void emptyPoolGivesNothing() {
        WordGenerator generator({}, std::make_unique<SeededRandomSource>(1));
        QVERIFY(generator.next(5).isEmpty());
    }

    void deterministicWithSeed() {
        WordGenerator a = seeded(WordList::english200(), 42);
        WordGenerator b = seeded(WordList::english200(), 42);
        WordGenerator c = seeded(WordList::english200(), 43);
        const QList<qsizetype> calls{100, 50, 1, 0, 7};
        QStringList fromA, fromB, fromC;
        for (qsizetype count : calls) {
            fromA += a.next(count);
            fromB += b.next(count);
            fromC += c.next(count);
        }
        QCOMPARE(fromA, fromB);
        QVERIFY(fromA != fromC);
    }

    void uniformWithoutModuloBias() {
        // Values below 2^64 mod 3 would favour index 0; they must be drawn again.
        const quint64 threshold = (0 - quint64(3)) % 3;
        QCOMPARE(threshold, quint64(1));
        WordGenerator generator({"x", "y", "z"},
                                std::make_unique<ScriptedSource>(QList<quint64>{0, 5}));
        QCOMPARE(generator.next(1), QStringList{"z"});
    }

    void roughlyUniform() {
        WordGenerator generator = seeded({"a", "b", "c", "d", "e", "f", "g", "h"}, 7);
        QHash<QString, int> counts;
        for (const QString& word : generator.next(80000)) {
            ++counts[word];
        }
        QCOMPARE(counts.size(), 8);
        for (int count : std::as_const(counts)) {
            QVERIFY2(count > 9000 && count < 11000, qPrintable(QString::number(count)));
        }
    }

    void seedFromEnvironment_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<quint64>("seed");
        QTest::newRow("number") << QByteArray("42") << true << quint64(42);
        QTest::newRow("zero") << QByteArray("0") << true << quint64(0);
        QTest::newRow("largest") << QByteArray("18446744073709551615") << true
                                 << quint64(18446744073709551615ULL);
        QTest::newRow("empty") << QByteArray("") << false << quint64(0);
        QTest::newRow("word") << QByteArray("seven") << false << quint64(0);
        QTest::newRow("negative") << QByteArray("-1") << false << quint64(0);
        QTest::newRow("too large") << QByteArray("18446744073709551616") << false << quint64(0);
    }

    void seedFromEnvironment() {
        QFETCH(QByteArray, value);
        QFETCH(bool, seeded);
        QFETCH(quint64, seed);
        qputenv("KEYGLIDE_WORD_SEED", value);
        WordGenerator first = WordGenerator::fromEnvironment();
        WordGenerator second = WordGenerator::fromEnvironment();
        qunsetenv("KEYGLIDE_WORD_SEED");
        QCOMPARE(first.pool(), WordList::english200());
        const QStringList words = first.next(20);
        if (seeded) {
            QCOMPARE(words, ::seeded(WordList::english200(), seed).next(20));
        } else {
            // The system source: two generators agreeing on 20 words would be no chance.
            QVERIFY(words != second.next(20));
        }
    }

    void systemSourceByDefault() {
        WordGenerator generator;
        QCOMPARE(generator.pool(), WordList::english200());
        const QStringList words = generator.next(10);
        QCOMPARE(words.size(), 10);
        for (const QString& word : words) {
            QVERIFY(WordList::english200().contains(word));
        }
    }
};

QTEST_GUILESS_MAIN(WordGeneratorTest)
#include "tst_wordgenerator.moc"
