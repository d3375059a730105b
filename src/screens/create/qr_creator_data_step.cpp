#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"
#include "screens/create/types/qr_types.h"

namespace QRCreatorSteps {

// Step 0: every content type of the registry as a button that opens its input screen.
QWidget* buildDataStep(QRCreatorScreen& creator)
{
    auto* scroll = new QScrollArea(creator.stepHost());
    scroll->setObjectName(QStringLiteral("creatorDataStep"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(8);
    constexpr int kColumns = 3;
    int index = 0;
    QPointer<QRCreatorScreen> owner(&creator);
    for (const QRTypeInfo& info : QRTypes::getAvailableTypes()) {
        auto* button = new QPushButton(info.title(&creator), content);
        button->setObjectName(QStringLiteral("type_") + info.id);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        const QString id = info.id;
        QObject::connect(button, &QPushButton::clicked, content, [owner, id] {
            if (owner)
                owner->pushDataInputScreen(id);
        });
        grid->addWidget(button, index / kColumns, index % kColumns);
        ++index;
    }
    grid->setRowStretch(index / kColumns + 1, 1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace QRCreatorSteps
