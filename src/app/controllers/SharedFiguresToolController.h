/*
 * Declares a base for file tools whose screens read the same property names: the paths, the byte
 * counts, their texts and the saving. Every property reads the FileToolController state, so a pick
 * updates the picked group through pickedChanged and a compression updates the result group
 * through resultChanged. Subclasses add only their pick, compress and download verbs.
 */
#pragma once

#include "controllers/FileToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// A file tool that shows the shared size figures (formatBytes and the shared saving
// form) under the names the Word, PowerPoint, Text, ZIP and Folder screens read; each
// tool adds its verbs.
class SharedFiguresToolController : public compactra::FileToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Word, PowerPoint, Text, ZIP and Folder controllers share it")
    Q_PROPERTY(QString filePath READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString fileName READ pickedName NOTIFY pickedChanged)
    Q_PROPERTY(QString compressedFilePath READ resultPath NOTIFY resultChanged)
    Q_PROPERTY(qint64 originalSize READ originalBytes NOTIFY pickedChanged)
    Q_PROPERTY(qint64 compressedSize READ resultBytes NOTIFY resultChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY pickedChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)

public:
    // Plain C++ accessors under the same names that the screens read through the properties.
    QString filePath() const { return pickedPath(); }
    QString fileName() const { return pickedName(); }
    QString compressedFilePath() const { return resultPath(); }
    qint64 originalSize() const { return originalBytes(); }
    qint64 compressedSize() const { return resultBytes(); }
    // Both size texts pass through formatBytes, so a size of 0 before a pick or a result is still
    // formatted as a number.
    QString originalSizeText() const { return formatBytes(originalBytes()); }
    QString compressedSizeText() const { return formatBytes(resultBytes()); }
    QString compressionAmountText() const;

    Q_INVOKABLE double getCompressionRatio() const;
    Q_INVOKABLE static QString formatBytes(qint64 bytes);

protected:
    // Protected: only subclasses build it, each one naming its tool, dialog title and
    // nothing-picked text.
    SharedFiguresToolController(const Services& services, tools::ToolId tool, QString dialogTitle,
                           std::string_view nothingPicked, QObject* parent);
};

} // namespace compactra
