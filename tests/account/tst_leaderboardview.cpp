#include "account/boardoption.h"
#include "account/leaderboardrow.h"
#include "account/leaderboardview.h"
#include "cannedserver.h"
#include "game/common/theme.h"
#include "holdingproxy.h"
#include "viewtesting.h"

#include <QLocale>

using namespace AccountTesting;
using namespace ViewTesting;
using Body = LeaderboardView::Body;

namespace {

const QString key = QStringLiteral("the-publishable-key");

QJsonObject row(qint64 rank, const QString& name, double wpm,
                const QUuid& id = QUuid::createUuid()) {
    return {{"rank", rank},          {"user_id", id.toString(QUuid::WithoutBraces)},
            {"username", name},      {"wpm", wpm},
            {"raw", wpm + 2},        {"accuracy", 97.5},
            {"consistency", 81.125}, {"created_at", "2025-03-05T10:20:30.123456+00:00"}};
}

CannedServer::Reply rows(const QJsonArray& array) {
    return {200, json(array), {}};
}

QStringList names(const LeaderboardView& view) {
    QStringList result;
    for (const LeaderboardRow* line : view.rows()) {
        result << line->cells().at(1);
    }
    return result;
}

// The board's answers pass through a proxy that can hold one back.
struct Board {
    CannedServer server;
    HoldingProxy proxy{static_cast<quint16>(server.url().port())};
    std::unique_ptr<Session> session;
    ShownScreens shown;
    std::unique_ptr<LeaderboardView> view;

    explicit Board(const QByteArray& storedSession = {}) {
        session = std::make_unique<Session>(proxy.url(), key, storedSession);
    }

    void open(const TestMode& mode) {
        view = std::make_unique<LeaderboardView>(*session->model, mode, shown.actions());
        view->resize(732, 330);
        view->show();
    }

    qint64 requestedAmount(qsizetype index) const {
        return QJsonDocument::fromJson(server.requests().at(index).body)
            .object()
            .value("p_amount")
            .toInteger();
    }
};

} // namespace

class LeaderboardViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void states_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("bodyText");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QStringList>("names");
        const QJsonObject first = row(1, "ann", 120.456);
        QJsonObject broken = row(2, "bob", 99);
        broken.remove("created_at");
        QTest::newRow("rows") << json(QJsonArray{first, row(2, "bob", 99), row(5, "cy", 80)})
                              << int(Body::rows) << QString()
                              << "you don't have a words 25 result yet"
                              << QStringList{"ann", "bob", "cy"};
        QTest::newRow("empty") << QByteArray("[]") << int(Body::empty)
                               << "no words 25 results yet — be the first"
                               << "you don't have a words 25 result yet" << QStringList{};
        QTest::newRow("bad row") << json(QJsonArray{first, broken}) << int(Body::error)
                                 << "couldn't load leaderboard: "
                                 << "you don't have a words 25 result yet" << QStringList{};
    }

    void states() {
        QFETCH(QByteArray, answer);
        QFETCH(int, body);
        QFETCH(QString, bodyText);
        QFETCH(QString, footer);
        QFETCH(QStringList, names);
        Board board;
        QVERIFY(board.session->settle());
        board.server.enqueue({200, answer, {}});
        board.proxy.holdNextAnswer();
        board.open(TestMode::words(25));
        // First load: spinner and a blank footer.
        QTRY_VERIFY(board.proxy.isHolding());
        QCOMPARE(board.view->body(), Body::spinner);
        QCOMPARE(board.view->footerText(), QStringLiteral(" "));
        board.proxy.release();
        QTRY_VERIFY(!board.view->isLoading());

        QCOMPARE(int(board.view->body()), body);
        QVERIFY2(board.view->bodyText().startsWith(bodyText), qPrintable(board.view->bodyText()));
        if (body == int(Body::error)) {
            QVERIFY(board.view->bodyText().size() > bodyText.size());
        }
        QCOMPARE(board.view->footerText(), footer);
        QCOMPARE(::names(*board.view), names);
        // Signed out: the board only, without a request for an own entry.
        QCOMPARE(board.server.requests().size(), 1);
        QCOMPARE(board.server.requests().at(0).target,
                 QByteArray("/rest/v1/rpc/leaderboard?limit=50"));
        QCOMPARE(board.requestedAmount(0), 25);
    }

    void rowCells() {
        LeaderboardEntry entry;
        entry.rank = 1;
        entry.username = QStringLiteral("ann");
        entry.wpm = 120.456;
        entry.raw = 130;
        entry.accuracy = 97.5;
        entry.consistency = 81.126;
        entry.createdAt = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(LeaderboardView::cells(entry),
                 (QStringList{"👑", "ann", "120.46", "97.50%", "130.00", "81.13%", "5 Mar 2025"}));
        entry.rank = 2;
        QCOMPARE(LeaderboardView::cells(entry).first(), QStringLiteral("2"));
        QCOMPARE(LeaderboardRow::nameWidth(LeaderboardView::contentWidth), 218.0);
    }

    // The own row is pink, the others in the text colour; every other row is shaded from the first.
    void ownRowAndShading() {
        const QUuid me = QUuid::createUuid();
        QJsonObject session =
            QJsonDocument::fromJson(forgedSession(me, "sam", inOneHour())).object();
        Board board(json(session));
        board.server.enqueue({406, R"({"code":"PGRST116","message":"no rows"})", {}});
        // The board and the own entry get the same answer; the own entry is its first row.
        board.server.enqueue(rows({row(7, "sam", 8.5, me), row(3, "bob", 99), row(9, "cy", 7),
                                   row(10, "di", 6), row(11, "ed", 5)}));
        QVERIFY(board.session->settle());
        QVERIFY(board.session->model->status().isSignedIn());
        board.open(TestMode::time(15));
        QTRY_VERIFY(!board.view->isLoading());

        QCOMPARE(board.view->footerText(), QStringLiteral("your best: #7 · 8.50 wpm"));
        const QList<LeaderboardRow*> lines = board.view->rows();
        QCOMPARE(lines.size(), 5);
        const QList<bool> shaded{true, false, true, false, true};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i]->isShaded(), shaded[i]);
            QCOMPARE(lines[i]->colour(), i == 0 ? Theme::main : Theme::text);
        }
        // Rows keep the answer's order even where ranks are not ascending.
        QCOMPARE(lines[1]->cells().first(), QStringLiteral("3"));
        QVERIFY(board.server.requests().last().target.contains(
            "user_id=eq." + me.toString(QUuid::WithoutBraces).toUtf8()));
    }

    void pickerOrderAndHighlight() {
        Board board;
        board.server.enqueue(rows({}));
        QVERIFY(board.session->settle());
        board.open(TestMode::words(50));
        QStringList labels;
        QStringList selected;
        for (const BoardOption* option : board.view->options()) {
            labels << option->text();
            if (option->isSelected()) {
                selected << option->text();
                QCOMPARE(option->colour(), Theme::main);
            } else {
                QCOMPARE(option->colour(), Theme::sub);
            }
        }
        QCOMPARE(labels, (QStringList{"time 15", "time 30", "time 60", "time 120", "words 10",
                                      "words 25", "words 50", "words 100"}));
        QCOMPARE(selected, QStringList{"words 50"});
        QTRY_VERIFY(!board.view->isLoading());
        // The board already shown starts no new load.
        board.view->options().at(6)->click();
        QCOMPARE(board.server.requests().size(), 1);
        QVERIFY(!board.view->isLoading());
    }

    // Picking another board while the first is still loading: the first board's late answer never
    // shows, also when the picker has come back to it meanwhile (that load was cancelled).
    void lateAnswerDropped_data() {
        QTest::addColumn<bool>("comeBack");
        QTest::newRow("other board") << false;
        QTest::newRow("back to the first board") << true;
    }

    void lateAnswerDropped() {
        QFETCH(bool, comeBack);
        Board board;
        QVERIFY(board.session->settle());
        board.server.enqueue(rows({row(1, "old", 50)}));
        board.server.enqueue(rows({row(1, "new", 60)}));
        board.server.enqueue(rows({row(1, "again", 70)}));
        board.proxy.holdNextAnswer();
        board.open(TestMode::time(15));
        QTRY_VERIFY(board.proxy.isHolding());

        board.view->pick(TestMode::time(60));
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(::names(*board.view), QStringList{"new"});
        QString expected = QStringLiteral("new");
        if (comeBack) {
            board.view->pick(TestMode::time(15));
            QTRY_VERIFY(!board.view->isLoading());
            QCOMPARE(::names(*board.view), QStringList{"again"});
            expected = QStringLiteral("again");
        }
        board.proxy.release();
        QTRY_VERIFY(board.proxy.isFlushed());
        // Let the client read and finish the held answer.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        QCOMPARE(::names(*board.view), QStringList{expected});
        QVERIFY(!board.view->isLoading());
        QCOMPARE(board.requestedAmount(0), 15);
        QCOMPARE(board.requestedAmount(1), 60);
    }

    // A refresh keeps the rows on screen, without a spinner, until the new ones arrive.
    void refreshKeepsRows() {
        Board board;
        QVERIFY(board.session->settle());
        board.server.enqueue(rows({row(1, "ann", 50)}));
        board.server.enqueue(rows({row(1, "bob", 60)}));
        board.open(TestMode::time(30));
        QTRY_VERIFY(!board.view->isLoading());
        board.proxy.holdNextAnswer();
        board.view->refresh();
        QVERIFY(board.view->isLoading());
        QTRY_VERIFY(board.proxy.isHolding());
        QCOMPARE(board.view->body(), Body::rows);
        QCOMPARE(::names(*board.view), QStringList{"ann"});
        board.proxy.release();
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(::names(*board.view), QStringList{"bob"});
    }

    // With KEYGLIDE_SCREENSHOTS set: the board with rows, empty, and failed.
    void screenshots_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("name");
        QJsonArray full;
        for (int rank = 1; rank <= 9; ++rank) {
            full.append(row(rank, QStringLiteral("typist_%1").arg(rank), 140 - rank * 7.25));
        }
        QTest::newRow("rows") << json(full) << "leaderboard-rows";
        QTest::newRow("empty") << QByteArray("[]") << "leaderboard-empty";
        QTest::newRow("error") << QByteArray(R"({"code":"XX000","message":"internal error"})")
                               << "leaderboard-error";
    }

    void screenshots() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, name);
        if (qEnvironmentVariableIsEmpty("KEYGLIDE_SCREENSHOTS")) {
            QSKIP("KEYGLIDE_SCREENSHOTS names no folder");
        }
        Board board;
        QVERIFY(board.session->settle());
        board.server.enqueue({name.endsWith("error") ? 500 : 200, answer, {}});
        board.open(TestMode::time(30));
        QTRY_VERIFY(!board.view->isLoading());
        QVERIFY(saveScreenshot(*board.view, name));
    }

    void backShowsTheGame() {
        Board board;
        board.server.enqueue(rows({}));
        QVERIFY(board.session->settle());
        board.open(TestMode::time(15));
        const QList<QAbstractButton*> links = board.view->findChildren<QAbstractButton*>();
        for (QAbstractButton* link : links) {
            if (link->text() == QStringLiteral("back")) {
                link->click();
            }
        }
        QCOMPARE(board.shown.screens, QList<BubbleScreen>{BubbleScreen::game});
    }
};

QTEST_MAIN(LeaderboardViewTest)
#include "tst_leaderboardview.moc"
