import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A view of a picked file, chosen by its extension. A new path gets a fresh view.
Item {
    id: preview

    required property string path
    readonly property string kind: PreviewKinds.kindOf(path)

    Loader {
        anchors.fill: parent
        sourceComponent: preview.kind === "picture" ? pictureView : unsupportedView
    }

    Component {
        id: pictureView

        Image {
            objectName: "previewPicture"
            source: preview.path.length > 0 ? PreviewKinds.fileUrl(preview.path) : ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            sourceSize.width: Math.max(1, width)
            sourceSize.height: Math.max(1, height)
        }
    }

    Component {
        id: unsupportedView

        Item {
            Label {
                objectName: "previewUnsupported"
                anchors.centerIn: parent
                text: "File type not supported"
            }
        }
    }
}
