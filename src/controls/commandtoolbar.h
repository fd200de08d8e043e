#pragma once

// The command bar of a window or frame: a tool bar named Name on Parent whose buttons show their
// text beside a 16-pixel picture, fixed in its place.

class QToolBar;
class QWidget;

QToolBar* NewCommandToolBar(QWidget* Parent, const char* Name);
