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
    , wpm_(new BigFigure(QStringLiteral("wpm"), &ResultFormat::whole))
    , accuracy_(new BigFigure(QStringLiteral("acc"), &ResultFormat::percent))
    , chart_(new ResultChart)
    , details_(new ResultDetails)
    , status_(new SaveStatusLine) {
    auto* figures = new QWidget;
    figures->setFixedWidth(static_cast<int>(figuresWidth));
    auto* figureColumn = new QVBoxLayout(figures);
    figureColumn->setContentsMargins(0, 0, 0, 0);
    figureColumn->setSpacing(0);
    figureColumn->addWidget(wpm_, 0, Qt::AlignLeft);
    figureColumn->addWidget(accuracy_, 0, Qt::AlignLeft);
    figureColumn->addStretch();

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(static_cast<int>(topRowSpacing));
    top->addWidget(figures, 0, Qt::AlignTop);
    top->addWidget(chart_, 1, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(rowSpacing));
    column->addLayout(top);
    column->addWidget(details_);
    column->addWidget(status_);
    column->addStretch();
}

void ResultsView::setResult(const TestResult& result) {
    result_ = result;
    // A new result's figures count up from zero.
    wpm_->setValue(result.wpm, true);
    accuracy_->setValue(result.accuracy, true);
    chart_->setResult(result);
    details_->setResult(result);
    status_->setState(saveState_, result.mode);
}

void ResultsView::setSaveState(const SaveState& state) {
    saveState_ = state;
    status_->setState(state, result_.mode);
}
