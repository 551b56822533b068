#pragma once
// The busy shade laid over the window while a long action runs: a rotating
// image with a main text and a progress text. Made once and reused.

#include <QPointer>
#include <QString>

#include "app/platform/overlay.h"

class QLabel;
class QVariantAnimation;

class QVShadeView : public qv::plat::Overlay {
    Q_OBJECT
public:
    // One turn of the image, and how many turns one start allows.
    static constexpr int k_turn_ms = 1500;
    static constexpr int k_turns = 1000;

    explicit QVShadeView(QWidget* host);

    // Any thread: set on the UI thread without waiting.
    void SetLabel(const QString& text);
    void SetProgressLabel(const QString& text);
    void BeginAnnimation();
    void startRoundAnimation();
    bool animating() const;
    // The shade's texts as shown (UI thread).
    QString label() const;
    QString progressLabel() const;

protected:
    void showEvent(QShowEvent* event) override;
    // Removed (or its window hidden): the image stops turning, so a shade
    // nobody sees costs no drawing.
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* loadRoundImgView_;
    QLabel* shadeLab_;
    QLabel* progressLab_;
    QVariantAnimation* rotation_;
};
