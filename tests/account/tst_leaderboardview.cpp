#include "account/boardoption.h"
#include "account/leaderboardrow.h"
#include "account/leaderboardview.h"
#include "cannedserver.h"
#include "holdingproxy.h"
#include "support/testbackend.h"
#include "ui/theme.h"
#include "viewtesting.h"

#include <QLocale>
#include <QScrollArea>

using namespace AccountTesting;
using namespace ViewTesting;
using Body = LeaderboardView::Body;

namespace {

const QString password = QStringLiteral("secret123");
const QByteArray boardRequest("POST /rest/v1/rpc/leaderboard?limit=50");

// The two boards this test empties and fills as it needs; no other test reads them back.
const TestMode seeded = TestMode::words(50);
const TestMode emptied = TestMode::words(100);

QStringList names(const LeaderboardView& view) {
    QStringList result;
    for (const LeaderboardRow* line : view.rows()) {
        result << line->cells().at(1);
    }
    return result;
}

QLabel* footerLabel(const LeaderboardView& view) {
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text() == view.footerText()) {
            return label;
        }
    }
    return nullptr;
}

// A shown board whose answers pass through a proxy in front of `server`, able to hold one back;
// or, without the proxy, straight from `server`.
struct Board {
    HoldingProxy proxy;
    std::unique_ptr<Session> session;
    ShownScreens shown;
    std::unique_ptr<LeaderboardView> view;

    enum class Route { proxy, direct };

    Board(const QUrl& server, const QString& key, Route route = Route::proxy)
        : proxy(static_cast<quint16>(server.port())) {
        session = std::make_unique<Session>(route == Route::proxy ? proxy.url() : server, key);
    }

    void open(const TestMode& mode) {
        view = std::make_unique<LeaderboardView>(*session->model, mode, shown.actions());
        view->resize(732, 330);
        view->show();
    }

    // Lets the client read and finish whatever the proxy has handed over.
    void drain() {
        QTRY_VERIFY(proxy.isFlushed());
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }
};

// A row as the REST interface sends it, for the canned server.
QJsonObject cannedRow(qint64 rank, const QString& name, double wpm) {
    return {
        {"rank", rank},          {"user_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"username", name},      {"wpm", wpm},
        {"raw", wpm + 2},        {"accuracy", 97.5},
        {"consistency", 81.125}, {"created_at", "2025-03-05T10:20:30.123456+00:00"}};
}

} // namespace

class LeaderboardViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;

    void clearBoard(const TestMode& mode) {
        QVERIFY(m_backend
                    ->exec(QStringLiteral(
                               "delete from public.results where mode = $1 and amount = $2::int"),
                           {mode.kindName(), QString::number(mode.amount())})
                    .ok);
    }

    void addResult(const QString& userId, const TestMode& mode, double wpm) {
        const SqlResult inserted = m_backend->exec(
            QStringLiteral("insert into public.results "
                           "(user_id, mode, amount, wpm, raw, accuracy, consistency) "
                           "values ($1, $2, $3::int, $4::float8, $4::float8 + 2, 97.5, 81.125)"),
            {userId, mode.kindName(), QString::number(mode.amount()), QString::number(wpm)});
        QVERIFY2(inserted.ok, qPrintable(inserted.describe()));
    }

    // A new player with one result on `mode`; returns the name.
    QString addPlayer(const TestMode& mode, double wpm, const QString& prefix = "lb") {
        QString name = m_backend->uniqueUsername(prefix);
        const QString id = m_backend->createUser(name);
        if (id.isNull()) {
            qWarning("could not create %s", qPrintable(name));
            return {};
        }
        addResult(id, mode, wpm);
        return name;
    }

    // Frees a fixed name that an earlier run on the same database may have left taken.
    void forgetName(const QString& name) {
        QVERIFY(m_backend
                    ->exec(QStringLiteral("delete from auth.users where id in "
                                          "(select id from public.profiles where username = $1)"),
                           {name})
                    .ok);
    }

    // Signs a new user up through the board's own client; returns the user's id.
    QString signUp(Board& board, const QString& username) {
        const auto outcome =
            wait(board.session->model->signUp(username, m_backend->uniqueEmail("board"), password));
        if (!outcome.value || !board.session->model->status().isSignedIn()) {
            qWarning("sign-up failed: %s", qPrintable(outcome.error));
            return {};
        }
        return board.session->model->status().account()->id.toString(QUuid::WithoutBraces);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        if (!TestBackend::configured()) {
            QSKIP("needs the backend fixture");
        }
        m_backend = std::make_unique<TestBackend>();
    }

    // Each body with its footer, signed out: rows, an empty board, and the two ways a load fails
    // (the server cannot be reached; the server refuses the request).
    void states_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<TestMode>("mode");
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("bodyText");
        QTest::addColumn<QString>("footer");
        QTest::newRow("rows") << "local" << seeded << QList<double>{80, 120.456, 99}
                              << int(Body::rows) << QString()
                              << "you don't have a words 50 result yet";
        QTest::newRow("empty") << "local" << emptied << QList<double>{} << int(Body::empty)
                               << "no words 100 results yet — be the first"
                               << "you don't have a words 100 result yet";
        QTest::newRow("refused") << "wrong key" << seeded << QList<double>{60} << int(Body::error)
                                 << "couldn't load leaderboard: invalid API key"
                                 << "you don't have a words 50 result yet";
        QTest::newRow("unreachable")
            << "down" << seeded << QList<double>{60} << int(Body::error)
            << "couldn't load leaderboard: can't reach the server — check your connection"
            << "you don't have a words 50 result yet";
    }

    void states() {
        QFETCH(QString, server);
        QFETCH(TestMode, mode);
        QFETCH(QList<double>, speeds);
        QFETCH(int, body);
        QFETCH(QString, bodyText);
        QFETCH(QString, footer);
        clearBoard(mode);
        QList<std::pair<double, QString>> players;
        for (const double wpm : speeds) {
            players.append({wpm, addPlayer(mode, wpm)});
        }
        std::sort(players.begin(), players.end(), std::greater<>());
        QStringList expected;
        for (const auto& player : players) {
            expected << player.second;
        }
        if (body != int(Body::rows)) {
            expected.clear();
        }

        const QUrl url = server == "down" ? unusedLocalUrl() : m_backend->url();
        Board board(url,
                    server == "wrong key" ? QStringLiteral("not-the-key")
                                          : m_backend->publishableKey(),
                    server == "down" ? Board::Route::direct : Board::Route::proxy);
        QVERIFY(board.session->settle());
        if (server != "down") {
            // First load: spinner and a blank footer until the answer arrives.
            board.proxy.holdNextAnswer();
            board.open(mode);
            QTRY_VERIFY(board.proxy.isHolding());
            QCOMPARE(board.view->body(), Body::spinner);
            QCOMPARE(board.view->footerText(), QStringLiteral(" "));
            board.proxy.release();
        } else {
            board.open(mode);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!board.view->isLoading(), 20000);

        QCOMPARE(int(board.view->body()), body);
        QCOMPARE(board.view->bodyText(), bodyText);
        QCOMPARE(board.view->footerText(), footer);
        QCOMPARE(textColour(footerLabel(*board.view)), Theme::sub);
        QCOMPARE(::names(*board.view), expected);
        if (server != "down") {
            // Signed out: the board only, without a request for an own entry.
            QCOMPARE(board.proxy.requests(), QList<QByteArray>{boardRequest});
        }
    }

    // The real server never sends a row without its date; only a canned answer can.
    void malformedRowIsAnError() {
        CannedServer server;
        QJsonObject broken = cannedRow(2, "bob", 99);
        broken.remove("created_at");
        server.enqueue({200, json(QJsonArray{cannedRow(1, "ann", 120), broken}), {}});
        Board board(server.url(), QStringLiteral("the-publishable-key"));
        QVERIFY(board.session->settle());
        board.open(TestMode::words(25));
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(board.view->body(), Body::error);
        QVERIFY2(board.view->bodyText().startsWith("couldn't load leaderboard: "),
                 qPrintable(board.view->bodyText()));
        QVERIFY(board.view->bodyText().size() > QString("couldn't load leaderboard: ").size());
        QVERIFY(::names(*board.view).isEmpty());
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

    // The crown is drawn as a colour glyph, not as a box or a blank in the text colour.
    void crownIsDrawn() {
        LeaderboardRow row({"👑", "ann", "1.00", "100.00%", "1.00", "100.00%", "5 Mar 2025"}, 12,
                           Theme::text, LeaderboardView::rowHeight, false);
        row.resize(static_cast<int>(LeaderboardView::contentWidth),
                   static_cast<int>(LeaderboardView::rowHeight));
        const QImage image =
            row.grab(QRect(0, 0, static_cast<int>(LeaderboardRow::widths[0]), row.height()))
                .toImage();
        int golden = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200 && pixel.hsvSaturation() > 120 && pixel.hsvHue() >= 30 &&
                    pixel.hsvHue() <= 65) {
                    ++golden;
                }
            }
        }
        QVERIFY2(golden >= 10, qPrintable(QString::number(golden)));
    }

    // Signed in: the own row is in the accent colour, the others in the text colour; every other
    // row is shaded starting with the first; the footer shows the own best.
    void ownRowAndShading() {
        clearBoard(seeded);
        Board board(m_backend->url(), m_backend->publishableKey());
        QVERIFY(board.session->settle());
        const QString me = signUp(board, m_backend->uniqueUsername("me"));
        QVERIFY(!me.isNull());
        for (const double wpm : {150.0, 140.0, 120.0, 110.0}) {
            addPlayer(seeded, wpm);
        }
        addResult(me, seeded, 130.5);
        const qsizetype signUpRequests = board.proxy.requests().size();
        board.open(seeded);
        QTRY_VERIFY(!board.view->isLoading());

        QCOMPARE(board.view->footerText(), QStringLiteral("your best: #3 · 130.50 wpm"));
        QCOMPARE(textColour(footerLabel(*board.view)), Theme::main);
        const QList<LeaderboardRow*> lines = board.view->rows();
        QCOMPARE(lines.size(), 5);
        const QList<bool> shaded{true, false, true, false, true};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i]->isShaded(), shaded[i]);
            QCOMPARE(lines[i]->colour(), i == 2 ? Theme::main : Theme::text);
            QCOMPARE(lines[i]->cells().first(),
                     i == 0 ? QStringLiteral("👑") : QString::number(i + 1));
        }
        QCOMPARE(lines[2]->cells().at(1), board.session->model->status().account()->username);
        // The board and the own entry, both asked for at once.
        const QList<QByteArray> loads = board.proxy.requests().mid(signUpRequests);
        QCOMPARE(loads.size(), 2);
        QVERIFY(loads.contains(boardRequest));
        QVERIFY(loads.at(0).contains("user_id=eq." + me.toUtf8()) ||
                loads.at(1).contains("user_id=eq." + me.toUtf8()));
    }

    // Signed in without a result on the shown board: the footer says so in the dim colour.
    void signedInWithoutAResult() {
        clearBoard(seeded);
        addPlayer(seeded, 90);
        Board board(m_backend->url(), m_backend->publishableKey());
        QVERIFY(board.session->settle());
        QVERIFY(!signUp(board, m_backend->uniqueUsername("none")).isNull());
        board.open(seeded);
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(board.view->body(), Body::rows);
        QCOMPARE(board.view->footerText(), QStringLiteral("you don't have a words 50 result yet"));
        QCOMPARE(textColour(footerLabel(*board.view)), Theme::sub);
        QCOMPARE(board.view->rows().first()->colour(), Theme::text);
    }

    // The real server always ranks in ascending order; only a canned answer can break it.
    void rowsKeepTheAnswersOrder() {
        CannedServer server;
        server.enqueue({200,
                        json(QJsonArray{cannedRow(7, "sam", 8.5), cannedRow(3, "bob", 99),
                                        cannedRow(9, "cy", 7)}),
                        {}});
        Board board(server.url(), QStringLiteral("the-publishable-key"));
        QVERIFY(board.session->settle());
        board.open(TestMode::time(15));
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(::names(*board.view), (QStringList{"sam", "bob", "cy"}));
        QCOMPARE(board.view->rows().at(1)->cells().first(), QStringLiteral("3"));
    }

    void rowsDrawNoBackgroundOfTheirOwn() {
        // The scroll area turns filling on for its widget; the rows must stay on the bubble's fill.
        Board board(m_backend->url(), m_backend->publishableKey());
        QVERIFY(board.session->settle());
        board.open(seeded);
        const auto* scroll = board.view->findChild<QScrollArea*>();
        QVERIFY(scroll != nullptr);
        QVERIFY(!scroll->viewport()->autoFillBackground());
        QVERIFY(!scroll->widget()->autoFillBackground());
    }

    void pickerOrderAndHighlight() {
        clearBoard(seeded);
        Board board(m_backend->url(), m_backend->publishableKey());
        QVERIFY(board.session->settle());
        board.open(seeded);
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
        QVERIFY(!board.view->isLoading());
        board.drain();
        QCOMPARE(board.proxy.requests(), QList<QByteArray>{boardRequest});
    }

    // Picking another board while the first is still loading (the server holding its answer
    // back): the first board's late answer never shows, also when the picker has come back to it
    // meanwhile (that load was cancelled and a new one made).
    void lateAnswerDropped_data() {
        QTest::addColumn<bool>("comeBack");
        QTest::newRow("other board") << false;
        QTest::newRow("back to the first board") << true;
    }

    void lateAnswerDropped() {
        QFETCH(bool, comeBack);
        clearBoard(seeded);
        clearBoard(emptied);
        const QString old = addPlayer(seeded, 50, "old");
        const QString other = addPlayer(emptied, 60, "new");
        Board board(m_backend->url(), m_backend->publishableKey());
        QVERIFY(board.session->settle());
        board.proxy.holdNextAnswer();
        board.open(seeded);
        QTRY_VERIFY(board.proxy.isHolding());

        board.view->pick(emptied);
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(::names(*board.view), QStringList{other});
        QStringList expected{other};
        if (comeBack) {
            // The held answer was made before this player's result: it lacks them.
            const QString again = addPlayer(seeded, 70, "again");
            board.view->pick(seeded);
            QTRY_VERIFY(!board.view->isLoading());
            expected = QStringList{again, old};
            QCOMPARE(::names(*board.view), expected);
        }
        board.proxy.release();
        board.drain();
        QCOMPARE(::names(*board.view), expected);
        QVERIFY(!board.view->isLoading());
        QCOMPARE(board.proxy.requests().size(), comeBack ? 3 : 2);
    }

    // A refresh keeps the rows on screen, without a spinner, until the new ones arrive.
    void refreshKeepsRows() {
        clearBoard(seeded);
        const QString first = addPlayer(seeded, 50, "ann");
        Board board(m_backend->url(), m_backend->publishableKey());
        QVERIFY(board.session->settle());
        board.open(seeded);
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(::names(*board.view), QStringList{first});
        const QString faster = addPlayer(seeded, 60, "bob");
        board.proxy.holdNextAnswer();
        board.view->refresh();
        QVERIFY(board.view->isLoading());
        QTRY_VERIFY(board.proxy.isHolding());
        QCOMPARE(board.view->body(), Body::rows);
        QCOMPARE(::names(*board.view), QStringList{first});
        board.proxy.release();
        QTRY_VERIFY(!board.view->isLoading());
        QCOMPARE(::names(*board.view), (QStringList{faster, first}));
    }

    void backShowsTheGame() {
        Board board(m_backend->url(), m_backend->publishableKey());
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

    // With KEYGLIDE_SCREENSHOTS set: the board with rows (signed in), empty, and unreachable.
    void screenshots_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("rows") << "leaderboard-rows";
        QTest::newRow("empty") << "leaderboard-empty";
        QTest::newRow("error") << "leaderboard-error";
    }

    void screenshots() {
        QFETCH(QString, name);
        if (qEnvironmentVariableIsEmpty("KEYGLIDE_SCREENSHOTS")) {
            QSKIP("KEYGLIDE_SCREENSHOTS names no folder");
        }
        const bool rows = name.endsWith("rows");
        const bool down = name.endsWith("error");
        Board board(down ? unusedLocalUrl() : m_backend->url(), m_backend->publishableKey(),
                    down ? Board::Route::direct : Board::Route::proxy);
        QVERIFY(board.session->settle());
        clearBoard(rows ? seeded : emptied);
        if (rows) {
            // Nine typists, the signed-in user fourth.
            for (int rank = 1; rank <= 9; ++rank) {
                const QString player =
                    rank == 4 ? QStringLiteral("keyglider") : QStringLiteral("typist_%1").arg(rank);
                forgetName(player);
                const QString id =
                    rank == 4 ? signUp(board, player) : m_backend->createUser(player);
                QVERIFY(!id.isNull());
                addResult(id, seeded, 140 - rank * 7.25);
            }
        }
        board.open(rows ? seeded : emptied);
        QTRY_VERIFY_WITH_TIMEOUT(!board.view->isLoading(), 20000);
        QCOMPARE(board.view->body(), rows ? Body::rows : down ? Body::error : Body::empty);
        QVERIFY(saveScreenshot(*board.view, name));
    }
};

QTEST_MAIN(LeaderboardViewTest)
#include "tst_leaderboardview.moc"
