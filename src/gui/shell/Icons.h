#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace qv::gui {

// The program's pictures, drawn in code so that they are sharp at every size.
namespace icons {

QIcon program();
QIcon globe();    // browse the locations
QIcon glasses();  // the clipboard monitor
QIcon testLink(); // test all addresses
QIcon query();      // show the records a query lets through
QIcon resetQuery(); // show all records again
QIcon cut();
QIcon copy();
QIcon paste();
QIcon print();
QIcon gearWrench(); // the Options window
QIcon bell();       // the security check
QIcon check();      // a location that passed its test
QIcon redCross();   // a location that failed its test
QIcon blank();
QIcon grabUrl();       // add a location taken from the browser
QIcon restoreWindow(); // bring the frame back from the tray
QIcon help();
QIcon exit();

QPixmap wrench(const QSize& size, qreal devicePixelRatio = 1.0);
// The logo of the splash and About windows.
QPixmap logo(const QSize& size, qreal devicePixelRatio = 1.0);

} // namespace icons

} // namespace qv::gui
