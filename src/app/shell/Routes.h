#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace compactra {

struct Services;

// One screen the navigator can open: its QML file and the controller it is given.
struct Route {
    QString screen; // "ImageCompressScreen": the id the catalogue and the buttons open
    QString source; // the screen's file, relative to Main.qml
    // A fresh controller for the screen's `controller` property; null when it has none.
    std::unique_ptr<QObject> (*controller)(const Services& services);
};

// The route of `screen`, among every screen above the home page: the tools' screens
// from their catalogue entries, and the settings pages; null when unknown.
const Route* findRoute(const QString& screen);

} // namespace compactra
