#pragma once

#include "account/leaderboardentry.h"
#include "engine/testmode.h"
#include "ui/bubbleactions.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class AccountModel;
class BoardOption;
class LeaderboardRow;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The all-time leaderboard screen: a board per test mode picked in this screen, the player's own
// best in the footer. Loads follow the shown mode; answers for a mode no longer shown are dropped.
class LeaderboardView : public QWidget {
    Q_OBJECT

public:
    enum class Body { spinner, error, rows, empty };

    static constexpr double contentWidth = 732;
    static constexpr double tableHeight = 236;
    static constexpr double rowHeight = 28;
    static constexpr qint64 rowLimit = 50;

    LeaderboardView(AccountModel& account, TestMode initialMode, BubbleActions actions,
                    QWidget* parent = nullptr);
    ~LeaderboardView() override;

    TestMode shownMode() const { return m_mode.value_or(m_initialMode); }
    const QList<LeaderboardEntry>& entries() const { return m_entries; }
    const std::optional<LeaderboardEntry>& mine() const { return m_mine; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }

    Body body() const;
    QString bodyText() const;
    QString footerText() const;
    QList<BoardOption*> options() const { return m_options; }
    QList<LeaderboardRow*> rows() const;

    // The picker's click: shows the candidate's board.
    void pick(const TestMode& candidate);
    // The "refresh" link: one more load for the shown board, bound to nothing.
    void refresh();

    // The seven cells of an entry's row.
    static QStringList cells(const LeaderboardEntry& entry);
    // "5 Mar 2025" in the user's locale and time zone.
    static QString formatDate(const QDateTime& date);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* header();
    QWidget* picker();
    QWidget* table();
    void startBoundLoad();
    void cancelBoundLoad();
    QCoro::Task<> load(std::shared_ptr<bool> cancelled);
    void render();

    AccountModel& m_account;
    TestMode m_initialMode;
    BubbleActions m_actions;
    std::optional<TestMode> m_mode;
    QList<LeaderboardEntry> m_entries;
    std::optional<LeaderboardEntry> m_mine;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::shared_ptr<bool> m_bound;

    QList<BoardOption*> m_options;
    QList<TestMode> m_optionModes;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_footer = nullptr;
};
