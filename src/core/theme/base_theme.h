#pragma once

#include <QColor>
#include <QPalette>

#include "core/theme/color_scheme.h"

// The application's visual theme: a colour scheme plus the colours and
// measures of the common components. Screens read their colours from here
// (ThemeProvider::themeData()); the widget style gets palette().
struct ThemeData {
    ColorScheme colorScheme;
    QColor scaffoldBackground; // page background
    QColor canvasColor; // background of menus, sheets and other floating surfaces
    QColor cardColor; // general card colour
    QColor textColor; // body and display text

    struct AppBar {
        QColor background;
        QColor foreground;
        double elevation = 0;
        bool centerTitle = true;
    } appBar;
    struct ElevatedButton {
        QColor background;
        QColor foreground;
    } elevatedButton;
    struct Card {
        QColor color;
        double elevation = 4;
        double cornerRadius = 16;
    } card;
    struct BottomNavigation {
        QColor background;
        double elevation = 8;
        QColor selectedItem;
        QColor unselectedItem;
        bool alwaysLabelled = true;
    } bottomNavigation;

    bool isDark() const { return colorScheme.dark; }
    // The palette for the Fusion style built from the scheme and the page colours.
    QPalette palette() const;
};

class BaseTheme {
public:
    // The visual theme of a colour scheme.
    static ThemeData buildTheme(const ColorScheme& scheme);
    // The theme shown where no registered theme applies (seed 0xFF6750A4, light).
    static ThemeData defaultLight();
};
