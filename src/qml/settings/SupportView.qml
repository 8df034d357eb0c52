import QtQuick
import QtQuick.Layouts
import Compactra

// How to reach support and what it handles; nothing here acts.
InfoPage {
    id: screen

    component Point: Item {
        id: point

        required property string text

        Layout.fillWidth: true
        implicitHeight: Math.max(check.implicitHeight, label.implicitHeight)

        AppIcon {
            id: check

            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 20
            color: AppTheme.primary
        }
        InfoText {
            id: label

            objectName: "supportPoint"
            anchors.left: check.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: point.text
            color: AppTheme.inkOnSurface
        }
    }

    InfoController {
        id: info
    }

    title: "Support"

    // Main card, with a soft shadow under it.
    Item {
        Layout.fillWidth: true
        implicitHeight: mainCard.implicitHeight

        Rectangle {
            anchors.fill: mainCard
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: AppTheme.cardRadius
            color: "#0F0F172A"
        }
        InfoCard {
            id: mainCard

            anchors.left: parent.left
            anchors.right: parent.right
            padding: 28

            IconBadge {
                Layout.alignment: Qt.AlignHCenter
                iconName: "support_agent"
                iconSize: 30
            }
            InfoText {
                Layout.topMargin: 6
                text: "Support Center"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 24
                font.weight: Font.Bold
                color: AppTheme.inkOnSurface
            }
            InfoText {
                objectName: "supportIntro"
                text: "Have questions or need help?\nWe're always happy to assist."
                horizontalAlignment: Text.AlignHCenter
            }
            Rectangle {
                objectName: "supportEmailChip"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                implicitWidth: chip.implicitWidth + 32
                implicitHeight: chip.implicitHeight + 20
                radius: 10
                color: AppTheme.surfaceContainerHighest

                Row {
                    id: chip

                    anchors.centerIn: parent
                    spacing: 10

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "email"
                        size: 20
                        color: AppTheme.primary
                    }
                    InfoText {
                        objectName: "supportEmail"
                        anchors.verticalCenter: parent.verticalCenter
                        text: info.supportEmail
                        font.weight: Font.DemiBold
                        color: AppTheme.inkOnSurface
                    }
                }
            }
            InfoText {
                text: "Replies within 24 - 48 hours"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: AppTheme.hintText
            }
        }
    }

    // Feedback
    InfoCard {
        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            IconBadge {
                iconName: "lightbulb_outline"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                InfoText {
                    text: "Share Feedback"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: AppTheme.inkOnSurface
                }
                InfoText {
                    text: "Help us improve the application by sharing your suggestions."
                }
            }
        }
    }

    // Topics
    InfoCard {
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 16

            IconBadge {
                iconName: "info_outline"
            }
            InfoText {
                text: "We're Here To Help"
                font.pixelSize: 16
                font.weight: Font.Bold
                color: AppTheme.inkOnSurface
            }
        }
        Point { text: "Technical Issues" }
        Point { text: "Bug Reports" }
        Point { text: "Feature Requests" }
        Point { text: "General Queries" }
        Point { text: "Application Feedback" }
    }

    InfoText {
        objectName: "supportClosing"
        Layout.topMargin: 8
        text: "Thank you for choosing our application.\nYour feedback helps us build better experiences."
        horizontalAlignment: Text.AlignHCenter
    }
}
