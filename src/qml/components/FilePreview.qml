import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A view of a picked file, chosen by its extension. A new path loads afresh.
Item {
    id: preview

    required property string path
    readonly property string kind: PreviewKinds.kindOf(path)

    Image {
        objectName: "previewPicture"
        anchors.fill: parent
        visible: preview.kind === "picture"
        source: visible && preview.path.length > 0 ? PreviewKinds.fileUrl(preview.path) : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        sourceSize.width: Math.max(1, width)
        sourceSize.height: Math.max(1, height)
    }

    Label {
        objectName: "previewUnsupported"
        anchors.centerIn: parent
        visible: preview.kind !== "picture"
        text: "File type not supported"
    }
}
