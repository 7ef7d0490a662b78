// Tells when a widget has been painted: installed as its event filter, it
// notes the first paint event and lets every event through.
#pragma once

#include <QEvent>
#include <QObject>

namespace bench {

class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

}  // namespace bench
