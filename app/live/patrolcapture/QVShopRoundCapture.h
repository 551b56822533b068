#pragma once
// The live player's shop-patrol capture: when the account may patrol, the
// player shows "巡店"; a press asks for the next decoded picture, the user
// picks patrol items in a panel, and saving sends the picture (JPEG) with the
// chosen items' IDs, in the order chosen, through the patrol client. The
// permission check and the save run off the UI thread.

#include <QByteArray>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>

#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/core/QVTree.h"
#include "sdk/sdk.h"

class QVShopRoundCapture : public QWidget {
    Q_OBJECT
public:
    // A panel over the player (hidden until a capture); button is the
    // player's "巡店" button, which the capture shows when allowed.
    // node: the node the player plays now; a capture keeps the one its
    // picture was taken on, whose platform ID and name go with the record.
    QVShopRoundCapture(QWidget* player, QPushButton* button, std::function<QVNodeRef()> node,
                       QVShopPatrol& patrol);
    QVShopRoundCapture(QWidget* player, QPushButton* button, std::function<QVNodeRef()> node);

    // Asks whether the account may patrol and loads the items (background).
    void initShopRound();
    bool hiddenForGood() const { return isHiddenShopRoundBtn_; }

    // "巡店": the next decoded picture is captured.
    void shopRound();
    bool capturing() const { return isClickingShopRound_.load(); }
    // The display thread hands its next picture here while capturing (any
    // thread); the first one after a request is kept, with the node it shows.
    void setShopRoundImageBy(const QImage& picture);

    // The item panel: toggles an item by name.
    void toggleItem(const QString& name);
    QStringList chosenItems() const { return patrolItems_; }
    // Saves the capture under the node it was taken on (before any capture:
    // the empty picture under the player's node); the answer comes as a
    // message.
    void savePatrol();
    void cancelSavingShopRound();
    QByteArray pictureBytes() const;
    bool saving() const { return saving_; }

signals:
    void captured();
    void saved(bool ok);

private:
    void show_items();
    void clear_choice();

    QPointer<QPushButton> button_;
    std::function<QVNodeRef()> node_;
    QVShopPatrol& patrol_;
    QVPatrolItemMap allPatrolItems_;
    QStringList patrolItems_;
    bool isHiddenShopRoundBtn_ = false;
    bool saving_ = false;
    std::atomic<bool> isClickingShopRound_{false};
    // The capture: its JPEG and the node it was taken on, kept together.
    mutable std::mutex picture_lock_;
    QByteArray patrolImageData_;
    bool captured_ = false;
    QVNodeRef capturedNode_;
    QListWidget* panel_;
};
