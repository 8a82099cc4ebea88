#pragma once

#include "account/savestate.h"
#include "engine/testresult.h"

#include <QWidget>

class BigFigure;
class ResultChart;
class ResultDetails;
class SaveStatusLine;

// The results screen: speed and accuracy in large figures beside the per-second chart, a row of
// details, and the status line of the result's submission. A change of the save state repaints
// only the status line.
class ResultsView : public QWidget {
    Q_OBJECT

public:
    static constexpr double rowSpacing = 6;
    static constexpr double topRowSpacing = 26;
    static constexpr double figuresWidth = 118;

    explicit ResultsView(QWidget* parent = nullptr);

    void setResult(const TestResult& result);
    const TestResult& result() const { return result_; }
    void setSaveState(const SaveState& state);

    BigFigure* wpmFigure() const { return wpm_; }
    BigFigure* accuracyFigure() const { return accuracy_; }
    ResultChart* chart() const { return chart_; }
    ResultDetails* details() const { return details_; }
    SaveStatusLine* statusLine() const { return status_; }

private:
    TestResult result_;
    SaveState saveState_;
    BigFigure* wpm_;
    BigFigure* accuracy_;
    ResultChart* chart_;
    ResultDetails* details_;
    SaveStatusLine* status_;
};
