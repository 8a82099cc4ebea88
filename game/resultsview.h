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
    const TestResult& result() const { return m_result; }
    void setSaveState(const SaveState& state);

    BigFigure* wpmFigure() const { return m_wpm; }
    BigFigure* accuracyFigure() const { return m_accuracy; }
    ResultChart* chart() const { return m_chart; }
    ResultDetails* details() const { return m_details; }
    SaveStatusLine* statusLine() const { return m_status; }

private:
    TestResult m_result;
    SaveState m_saveState;
    BigFigure* m_wpm;
    BigFigure* m_accuracy;
    ResultChart* m_chart;
    ResultDetails* m_details;
    SaveStatusLine* m_status;
};
