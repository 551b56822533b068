#pragma once
// A screen of the phone's navigation: a widget with a title, the appear and
// disappear callbacks, and modal presentation of another screen over the
// window. Screens present what their controller decides; they hold no
// platform state of their own.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace qv::plat {

class NavigationController;

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);
    ~Screen() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool navigationBarHidden() const { return nav_bar_hidden_; }
    // No back button while this screen is on top (the tab bar after sign-in:
    // the way back to the login screen is the logout).
    bool hidesBackButton() const { return hides_back_; }
    void setHidesBackButton(bool hides);
    void setNavigationBarHidden(bool hidden);
    // A text button on the right of the navigation bar while this screen is
    // on top; an empty text removes it.
    void setRightBarButton(const QString& text, std::function<void()> on_click);
    QString rightBarButtonText() const { return right_text_; }

    // The nearest navigation controller holding this screen.
    NavigationController* navigationController() const;

    // Shows screen over the whole window, modally; this screen owns it until
    // it is dismissed.
    void present(Screen* screen, bool animated = false);
    // Closes the screen this one presented, or else this screen itself when
    // it was presented, or else the presented screen that holds it.
    void dismiss(bool animated = false);
    Screen* presentedScreen() const { return presented_; }
    Screen* presentingScreen() const { return presenting_; }

    // Leaves its navigation controller (popped, animated) now when it is on
    // top with nothing presented over it, else as soon as it next appears
    // or the last screen presented over it is dismissed: a screen whose
    // content is gone never shows again, and never takes a screen above it
    // (pushed or presented) with it.
    void leaveWhenOnTop();

    // Loaded once, before the first appearance.
    bool loaded() const { return loaded_; }
    // Between its appearance and its disappearance.
    bool appeared() const { return appeared_; }
    void triggerRightBarButton();

signals:
    void titleChanged();
    void barChanged();

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    // The back button of the navigation bar; pops by default.
    virtual void backRequested();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // A screen appears when it becomes visible (pushed on top, its tab
    // selected, presented, its window shown) and disappears when hidden.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class NavigationController;

    // A screen presented over the window of host went: the screens there
    // waiting to leave that nothing covers now leave.
    static void leaveWhereUncovered(QWidget* host);

    QString title_;
    bool nav_bar_hidden_ = false;
    bool hides_back_ = false;
    bool loaded_ = false;
    bool appeared_ = false;
    bool leave_when_on_top_ = false;
    QString right_text_;
    std::function<void()> right_action_;
    QPointer<Screen> presented_;
    QPointer<Screen> presenting_;
};

// The widget modal screens and overlays cover: the outermost screen of the
// window holding w (or w's window when no screen holds it).
QWidget* cover_host(QWidget* w);

}  // namespace qv::plat
