import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A tool's body once a file is chosen: the preview takes the free height, and below
// it the size card and the main buttons, which scroll when the window is too short
// to show them whole.
ColumnLayout {
    id: layout

    property alias preview: previewArea.data
    default property alias controls: controlColumn.data

    anchors.fill: parent
    spacing: 16

    Item {
        id: previewArea

        objectName: "previewArea"
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    ScrollView {
        objectName: "controlsScroll"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, layout.height / 2)
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: controlColumn

            width: parent.width
            spacing: 16
        }
    }
}
