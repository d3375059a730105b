#pragma once
// Precompiled header of the test executables: the library's common headers and
// the test frameworks nearly every test file includes.
#include "pch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
