// WaitCursor: the wait cursor for the life of the object, while the
// interface thread computes.
#pragma once

#include <QApplication>
#include <QCursor>

namespace kordex::service_ui {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kordex::service_ui
