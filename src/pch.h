#pragma once
// Headers nearly every source of the core library includes. Kept small on
// purpose: a precompiled header of whole Qt modules is loaded by every
// compilation and made the build slower, not faster.
#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
