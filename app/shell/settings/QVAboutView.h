#pragma once
// The about screen: the application's name and version, the copyright texts
// and the support telephone number from the "AppInfo" resource.
#include <QLabel>
#include <QPushButton>

#include "app/platform/screen.h"

namespace qv::app {

class QVAboutView : public plat::Screen {
    Q_OBJECT
public:
    explicit QVAboutView(QWidget* parent = nullptr);

    void GoBackAction();
    // Opens "tel:<OEMPhone>"; the address it asked for.
    QString CustomerCallAction();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    QLabel* labappname_;
    QLabel* labVersion_;
    QLabel* labcopyright_;
    QLabel* labcompany_;
    QPushButton* btnCall_;
    QPushButton* btnBack_;
};

}  // namespace qv::app
