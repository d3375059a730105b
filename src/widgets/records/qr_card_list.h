#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <functional>

#include "widgets/records/qr_card.h"

class QRCardModel;
class QVariantAnimation;
struct ThemeData;

// A long list of entry cards. A delegate paints the cards, so only the rows on
// screen cost anything; a thumbnail is decoded once, off the UI thread, at the
// card's size, when its row is first painted.
//
// Dragging a card towards its start edge (leftwards, rightwards in a
// right-to-left layout) slides it aside and reveals View, Download and Delete
// over 75 % of its width; one row is open at a time and scrolling closes it.
// The same actions are in the context menu (right click, Menu key), and the
// Delete key deletes the current entry. An action closes the pane, then calls
// the card's callback.
//
// A list may paint its cards itself and offer its own actions (setLook): the
// organisation's codes draw their own card, offer Download and Delete over
// half of it, and give a card a status control with a tap area of its own.
//
// A tap goes to the card that was pressed, found by its key when the button is
// released: a list rebuilt between the press and the release (a countdown, a
// deletion committing, a reload) still hands the tap to that card. The owner
// can ask which card is pressed now and hear when the press ends, and can have
// the place of a row that goes take presses a moment longer (holdPlace), so a
// tap aimed at that row never reaches the row that moves up into its place.
class QRCardList : public QListView {
    Q_OBJECT
public:
    enum class Action {
        view,
        download,
        remove,
    };
    static constexpr int kSideMargin = 16; // between the cards and the list's edges
    static constexpr int kGap = 8; // between two cards
    static constexpr double kActionShare = 0.75; // of the card's width

    // How a list's cards look and what they offer. Unset members keep the
    // history and my-codes card.
    struct Look {
        int cardHeight = QRCard::kHeight;
        double actionShare = kActionShare;
        QList<Action> actions{Action::view, Action::download, Action::remove};
        // Paints the card of a row into its box (a banner row is painted by the list).
        std::function<void(QPainter&, const QRectF& box, int row, const QRCard& card, const ThemeData& theme,
                           Qt::LayoutDirection direction, const QFont& base)>
            paint;
        // The status control's area inside a card's box; empty when the row has none.
        std::function<QRectF(const QRectF& box, int row, Qt::LayoutDirection direction)> statusArea;
    };

    explicit QRCardList(QWidget* parent = nullptr);
    ~QRCardList() override;

    void setLook(Look look);
    const Look& look() const { return m_look; }
    int cardHeight() const { return m_look.cardHeight; }

    // The owner's entries; replaces the previous ones and closes an open pane.
    // Thumbnails already decoded for a key and the same bytes are kept.
    void setCards(QList<QRCard> cards);
    int count() const { return int(m_cards.size()); }
    const QRCard& card(int row) const { return m_cards.at(row); }
    // Replaces one entry in place (a banner's countdown), keeping the scroll
    // position, the open pane of another row and the thumbnails.
    void updateCard(int row, QRCard card);
    // Whether the row shows an undo banner (no slide actions, no menu).
    bool isBanner(int row) const;
    // The key of the card the button is down on (a press that may become a
    // tap), else empty.
    QString pressedKey() const;
    // The place where the row is now takes presses (and gives them to no
    // card) for UndoTiming::heldPlaceMs: called before the row goes.
    void holdPlace(int row);

    // The card's box in viewport coordinates, where it rests when closed.
    QRect cardRect(int row) const;

    int openRow() const { return m_openRow; }
    // How far the open row's card has slid aside (0 when none is open).
    double slideOffset() const { return m_openRow < 0 ? 0 : m_offset; }
    double actionExtent() const;
    bool isSettled() const; // no slide animation running
    void openActions(int row, bool animate = true);
    void closeActions(bool animate = true);
    // Runs an action of an entry as the pane and the menu do.
    void trigger(int row, Action action);
    // Whether the entry offers the action: the look lists it and the card has its callback.
    bool offers(int row, Action action) const;

    // The pane of the open row (hidden when none is open) and its buttons.
    QWidget* actionPane() const { return m_pane; }
    QAbstractButton* actionButton(Action action) const;
    // The context menu last opened, or null.
    QMenu* contextMenu() const { return m_menu; }

    // What the thumbnail area of a row shows, starting its decode when needed.
    QRCard::Thumb thumbnailState(int row, const QImage** image);
    // Thumbnails decoded so far (each image once).
    int thumbnailDecodeCount() const { return m_decodeCount; }
    // Decodes image bytes to a `side` x `side` thumbnail that covers the square
    // (scaled while reading, the overflow cut evenly); null when undecodable.
    static QImage decodeThumbnail(const QByteArray& bytes, int side);

Q_SIGNALS:
    // A thumbnail finished decoding (or failed to) for this card key.
    void thumbnailReady(const QString& key);
    // The open row or its slide changed.
    void slideChanged();
    // The press that pressedKey() told of has ended (its tap, if any, has run).
    void pressEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ThumbEntry {
        QByteArray bytes;
        QImage image;
        bool pending = true;
    };
    static QString thumbKey(const QRCard& card);
    void setOffset(double offset);
    void animateTo(double target, bool closeAfter);
    void placePane();
    void showMenu(int row, QPoint globalPos);
    int rowOfKey(const QString& key, int fallback) const;
    int dragSign() const { return layoutDirection() == Qt::RightToLeft ? -1 : 1; }

    QList<QRCard> m_cards;
    QRCardModel* m_model;
    QHash<QString, ThumbEntry> m_thumbs;
    int m_decodeCount = 0;

    int m_openRow = -1;
    double m_offset = 0;
    QVariantAnimation* m_slide;
    QWidget* m_pane;
    QList<QAbstractButton*> m_buttons; // view, download, delete
    QPointer<QMenu> m_menu;
    Look m_look;

    // Mouse gesture in progress.
    int m_pressRow = -1;
    QString m_pressKey; // the pressed card's key: the release finds it again by it
    bool m_pressOnStatus = false;
    QPoint m_pressPos;
    double m_pressOffset = 0;
    bool m_dragging = false;
    bool m_pressClosed = false; // the press closed an open pane; its release is no tap
    bool m_closeAfter = false; // the running slide closes the pane when it ends
    void endPress();

    // Places of rows that went, in content coordinates, taking presses for a moment.
    struct HeldPlace {
        QRect rect;
        quint64 id = 0;
    };
    QList<HeldPlace> m_heldPlaces;
    quint64 m_heldPlaceSequence = 0;
};
