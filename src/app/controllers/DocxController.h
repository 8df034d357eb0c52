#pragma once

#include "controllers/OfficeController.h"

#include <QQmlEngine>

namespace compactra {

// The Word tool: one result, taken whatever its size.
class DocxController : public OfficeController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through Controllers")

public:
    explicit DocxController(const Services& services, QObject* parent = nullptr);

    Q_INVOKABLE void pickDocx() { pick(); }
    Q_INVOKABLE void compressDocx();
    Q_INVOKABLE void downloadDocx() { download(); }
};

} // namespace compactra
