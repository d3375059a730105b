#pragma once
// Headers nearly every source of the core library includes. Kept small on
// purpose: a precompiled header of whole Qt modules is loaded by every
// compilation and made the build slower, not faster.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
