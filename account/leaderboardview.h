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

    TestMode shownMode() const { return mode_.value_or(initialMode_); }
    const QList<LeaderboardEntry>& entries() const { return entries_; }
    const std::optional<LeaderboardEntry>& mine() const { return mine_; }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }

    Body body() const;
    QString bodyText() const;
    QString footerText() const;
    QList<BoardOption*> options() const { return options_; }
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

    AccountModel& account_;
    TestMode initialMode_;
    BubbleActions actions_;
    std::optional<TestMode> mode_;
    QList<LeaderboardEntry> entries_;
    std::optional<LeaderboardEntry> mine_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::shared_ptr<bool> bound_;

    QList<BoardOption*> options_;
    QList<TestMode> optionModes_;
    QStackedWidget* body_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* footer_ = nullptr;
};
