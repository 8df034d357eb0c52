import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The frame of every tool screen: a header with back button, title, one-line status
// and the tool's action button; the tool's own content fills the rest.
Rectangle {
    id: shell

    required property string title
    required property string subtitle
    required property string actionLabel
    property string actionIcon: "upload_file"
    property bool actionIconOutlined: true
    default property alias body: bodyArea.data
    // The body's main button, which runs the tool's step (Ctrl+Return) until a result
    // is offered and then downloads or saves it (Ctrl+S).
    property Button mainButton
    property bool resultOffered
    readonly property bool mainButtonShown: mainButton !== null && mainButton.visible && mainButton.enabled

    signal action()
    // A file or folder dropped anywhere on the screen, for the tool to pick as if
    // chosen in its dialog.
    signal dropped(url url)

    color: AppTheme.pageBackground

    // Each key presses its button only while that button is shown, and otherwise does
    // nothing: the key is taken here whenever the screen is, so it never falls through
    // to whatever control has the focus (Return would press it).
    Shortcut {
        sequence: "Ctrl+O"
        enabled: shell.visible
        onActivated: {
            if (actionButton.visible && actionButton.enabled)
                shell.action()
        }
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: shell.visible
        onActivated: {
            if (shell.mainButtonShown && !shell.resultOffered)
                shell.mainButton.clicked()
        }
    }
    Shortcut {
        sequence: "Ctrl+S"
        enabled: shell.visible
        onActivated: {
            if (shell.mainButtonShown && shell.resultOffered)
                shell.mainButton.clicked()
        }
    }

    DropArea {
        objectName: "shellDropArea"
        anchors.fill: parent
        onDropped: (drop) => {
            if (!drop.hasUrls)
                return
            drop.accept(Qt.CopyAction)
            shell.dropped(drop.urls[0])
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            radius: AppTheme.cardRadius
            color: AppTheme.surface
            border.color: AppTheme.cardBorder

            RowLayout {
                id: header

                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 12
                spacing: 8

                IconButton {
                    objectName: "backButton"
                    iconName: "arrow_back"
                    tooltip: "Back"
                    onClicked: Navigator.back()
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        objectName: "shellTitle"
                        Layout.fillWidth: true
                        text: shell.title
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        color: AppTheme.inkOnSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "shellSubtitle"
                        Layout.fillWidth: true
                        text: shell.subtitle
                        font.pixelSize: 13
                        color: AppTheme.inkOnSurfaceVariant
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }

                TonalButton {
                    id: actionButton

                    objectName: "shellAction"
                    text: shell.actionLabel
                    iconName: shell.actionIcon
                    iconOutlined: shell.actionIconOutlined
                    onClicked: shell.action()
                }
            }
        }

        Item {
            id: bodyArea

            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
