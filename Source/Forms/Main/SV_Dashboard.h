#pragma once

// The dashboard line of the main window: a borderless panel right above the status bar with one
// right-aligned label that shows the remote-access status as a link (hand cursor, underlined,
// blue). It shows its model (SV_DashboardModel) whenever the model changes, writes the model's
// connection text into the status bar's connection panel, and hands a click on the label to the
// model. Main thread only; owned by the main window (its Qt parent), it owns the model; the
// connection panel is borrowed and outlives it.

#include "Source/Forms/Main/SV_DashboardModel.h"

#include <QWidget>

class QLabel;

class TfrSV_Dashboard : public QWidget
{
    Q_OBJECT

public:
    // connectionPanel may be none.
    explicit TfrSV_Dashboard(QLabel *connectionPanel, QWidget *parent = nullptr);

    TSV_DashboardModel &Model() { return m_model; }

    QLabel *lblDashboard;

    // Shows the model: the line's visibility, caption, hint and the connection panel's text.
    void ViewUpdate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lblDashboardClick();

    TSV_DashboardModel m_model;
    QLabel *m_connectionPanel;
};
