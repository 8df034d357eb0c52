pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The bottom page: the tool catalogue with its search, and the way back to the last tool.
Rectangle {
    id: screen

    color: AppTheme.pageBackground

    required property HomeController controller

    // Ctrl+F or "/" to the search, while this page is the one shown.
    Shortcut {
        sequences: ["Ctrl+F", "/"]
        enabled: screen.StackView.status === StackView.Active
        onActivated: {
            searchField.forceActiveFocus(Qt.ShortcutFocusReason)
            searchField.selectAll()
        }
    }

    // A file dropped here opens the tool that takes it, with the file picked.
    DropArea {
        objectName: "homeDropArea"
        anchors.fill: parent
        onDropped: (drop) => {
            if (!drop.hasUrls)
                return
            drop.accept(Qt.CopyAction)
            screen.controller.openDropped(drop.urls[0])
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: screen.controller.sideMargin
        anchors.rightMargin: screen.controller.sideMargin
        anchors.topMargin: 24
        spacing: 20

        // Header
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                Label {
                    objectName: "homeTitle"
                    text: "Compactra"
                    font: AppTypography.headlineLarge.font
                    lineHeight: AppTypography.headlineLarge.lineHeight
                    color: AppTypography.headlineLarge.color
                }
                Label {
                    objectName: "homeSubtitle"
                    Layout.fillWidth: true
                    text: "One click to open, one click to compress. Built for fast desktop workflow."
                    font: AppTypography.bodyMedium.font
                    lineHeight: AppTypography.bodyMedium.lineHeight
                    color: AppTypography.bodyMedium.color
                    elide: Text.ElideRight
                }
            }
            FilledButton {
                objectName: "reopenButton"
                visible: screen.controller.reopenLabel.length > 0
                text: screen.controller.reopenLabel
                iconName: "history"
                onClicked: screen.controller.openDocument(screen.controller.lastOpenedId)
            }
            IconButton {
                objectName: "settingsButton"
                iconName: "settings"
                iconOutlined: true
                tooltip: "Settings"
                onClicked: Navigator.open("SettingsView")
            }
        }

        // Search
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 52
            radius: AppTheme.cardRadius
            color: AppTheme.surface
            // The ring of keyboard focus; a click shows the caret alone.
            border.width: searchField.activeFocus && searchField.focusReason !== Qt.MouseFocusReason ? 2 : 1
            border.color: border.width > 1 ? AppTheme.primary : AppTheme.cardBorder

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 6
                spacing: 8

                AppIcon {
                    name: "search"
                    size: 22
                    color: AppTheme.inkOnSurfaceVariant
                }
                TextField {
                    id: searchField

                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Search tools (pdf, image, folder...)"
                    placeholderTextColor: AppTheme.hintText
                    color: AppTheme.inkOnSurface
                    background: null
                    text: screen.controller.query
                    Accessible.name: "Search tools"
                    ToolTip.visible: hovered && !activeFocus
                    ToolTip.text: "Search tools (Ctrl+F)"
                    ToolTip.delay: 500
                    onTextEdited: screen.controller.query = text
                    // Return opens the one tool found; Escape empties a search.
                    onAccepted: screen.controller.openOnlyMatch()
                    Keys.onEscapePressed: (event) => {
                        event.accepted = screen.controller.query.length > 0
                        screen.controller.query = ""
                    }
                }
                IconButton {
                    id: clearButton

                    objectName: "clearSearchButton"
                    visible: screen.controller.query.length > 0
                    iconName: "close"
                    tooltip: "Clear search"
                    shortcut: "Esc"
                    // The field keeps the keyboard, for the next search; its ring shows
                    // when the keyboard pressed this button.
                    onClicked: {
                        const reason = clearButton.visualFocus ? Qt.TabFocusReason : Qt.MouseFocusReason
                        screen.controller.query = ""
                        searchField.forceActiveFocus(reason)
                    }
                }
            }
        }

        // Catalogue
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridView {
                id: grid

                objectName: "toolGrid"
                readonly property real cardWidth: screen.controller.cardWidth(screen.width)
                readonly property real cardHeight: screen.controller.cardHeight(screen.width)

                anchors.fill: parent
                anchors.rightMargin: -screen.controller.gap
                visible: screen.controller.hasMatches
                clip: true
                cellWidth: cardWidth + screen.controller.gap
                cellHeight: cardHeight + screen.controller.gap
                boundsBehavior: Flickable.StopAtBounds
                model: screen.controller.tools
                delegate: ToolCard {
                    required property int index

                    width: grid.cardWidth
                    height: grid.cardHeight
                    onOpen: screen.controller.openDocument(toolId)
                    // The card that the keyboard reaches is brought into sight.
                    onHoldsFocusChanged: {
                        if (holdsFocus)
                            grid.positionViewAtIndex(index, GridView.Contain)
                    }
                }
                // Shown whenever some cards lie out of sight, not only while scrolling.
                ScrollBar.vertical: ScrollBar {
                    objectName: "toolGridScrollBar"
                    policy: grid.contentHeight > grid.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
            }

            Label {
                objectName: "noMatches"
                anchors.centerIn: parent
                visible: !screen.controller.hasMatches
                text: "No matching tools. Try a different keyword."
                lineHeight: AppTypography.bodyMedium.lineHeight
            }
        }
    }
}
