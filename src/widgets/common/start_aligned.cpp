#include "widgets/common/start_aligned.h"

#include <QEvent>
#include <QLabel>

namespace {

// Sets its label's alignment to the start side again whenever the label's
// layout direction changes (a language switch, a move into another page).
class StartAlignment : public QObject {
public:
    StartAlignment(QLabel* label, Qt::Alignment vertical)
        : QObject(label)
        , m_vertical(vertical)
    {
        setObjectName(QStringLiteral("startAlignment"));
        label->installEventFilter(this);
        apply(label);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            apply(static_cast<QLabel*>(watched));
        return false;
    }

private:
    void apply(QLabel* label) const
    {
        const Qt::Alignment start = label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(start | Qt::AlignAbsolute | m_vertical);
    }

    Qt::Alignment m_vertical;
};

} // namespace

void alignLabelToStart(QLabel* label, Qt::Alignment vertical)
{
    delete label->findChild<QObject*>(QStringLiteral("startAlignment"), Qt::FindDirectChildrenOnly);
    new StartAlignment(label, vertical & Qt::AlignVertical_Mask);
}
