/*
 * Arranges the large figures, the chart, the details and the status line, and passes each new
 * result on to them. The status line needs the save state as well as the result's mode, and these
 * arrive through separate setters, so setResult and setSaveState each keep their argument for the
 * other to use.
 */
#include "game/resultsview.h"

#include "game/bigfigure.h"
#include "game/resultchart.h"
#include "game/resultdetails.h"
#include "game/resultformat.h"
#include "game/savestatusline.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ResultsView::ResultsView(QWidget* parent)
    : QWidget(parent)
    , m_wpm(new BigFigure(QStringLiteral("wpm"), &ResultFormat::whole))
    , m_accuracy(new BigFigure(QStringLiteral("acc"), &ResultFormat::percent))
    , m_chart(new ResultChart)
    , m_details(new ResultDetails)
    , m_status(new SaveStatusLine) {
    auto* figures = new QWidget;
    figures->setFixedWidth(static_cast<int>(figuresWidth));
    auto* figureColumn = new QVBoxLayout(figures);
    figureColumn->setContentsMargins(0, 0, 0, 0);
    figureColumn->setSpacing(0);
    figureColumn->addWidget(m_wpm, 0, Qt::AlignLeft);
    figureColumn->addWidget(m_accuracy, 0, Qt::AlignLeft);
    figureColumn->addStretch();

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(static_cast<int>(topRowSpacing));
    top->addWidget(figures, 0, Qt::AlignTop);
    // Stretch 1 against 0: the figures keep their 118 points and the chart takes the remaining
    // width.
    top->addWidget(m_chart, 1, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(rowSpacing));
    // Setting the layout on this widget also makes it the parent of the widgets created above
    // without one, so none needs deleting by hand.
    column->addLayout(top);
    column->addWidget(m_details);
    column->addWidget(m_status);
    column->addStretch();
}

void ResultsView::setResult(const TestResult& result) {
    m_result = result;
    // A new result's figures count up from zero.
    m_wpm->setValue(result.wpm, true);
    m_accuracy->setValue(result.accuracy, true);
    m_chart->setResult(result);
    m_details->setResult(result);
    // Reuses the state kept last, until setSaveState brings a newer one.
    m_status->setState(m_saveState, result.mode);
}

void ResultsView::setSaveState(const SaveState& state) {
    m_saveState = state;
    m_status->setState(state, m_result.mode);
}
