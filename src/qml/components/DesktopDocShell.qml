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

    // The tool that picks what is dropped anywhere on the screen, as if chosen in its
    // dialog; it alone says what it takes.
    required property FileToolController dropTarget

    signal action()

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

    // A drag the tool refuses is turned away as it enters, so that the pointer says
    // so; one it takes is copied, never moved away from where it lies.
    DropArea {
        id: dropArea

        objectName: "shellDropArea"
        anchors.fill: parent
        onEntered: (drag) => {
            if (drag.hasUrls && shell.dropTarget.dragEntered(drag.urls))
                drag.accept(Qt.CopyAction)
            else
                drag.accepted = false
        }
        onDropped: (drop) => {
            drop.accept(Qt.CopyAction)
            shell.dropTarget.pickDropped(drop.urls)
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
                    shortcut: "Esc"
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
                    ToolTip.visible: hovered
                    ToolTip.text: text + " (Ctrl+O)"
                    ToolTip.delay: 500
                }
            }
        }

        Item {
            id: bodyArea

            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    // The main button's shortcut, which changes with what the button does.
    ToolTip {
        parent: shell.mainButton
        visible: shell.mainButton !== null && shell.mainButton.hovered
        text: shell.mainButton ? shell.mainButton.text + (shell.resultOffered ? " (Ctrl+S)" : " (Ctrl+Return)") : ""
        delay: 500
    }

    // While a drag the tool takes is over the screen, the whole screen is the target.
    Rectangle {
        objectName: "dropHighlight"
        anchors.fill: parent
        anchors.margins: 4
        visible: dropArea.containsDrag
        radius: AppTheme.cardRadius
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.08)
        border.width: 3
        border.color: AppTheme.primary
    }
}
