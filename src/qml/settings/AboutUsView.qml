import QtQuick
import QtQuick.Layouts
import Compactra

// The product, its mission and highlights, and the ways to reach the maker.
InfoPage {
    id: screen

    component FeatureItem: Rectangle {
        id: feature

        required property string iconName
        required property string text

        Layout.fillWidth: true
        implicitHeight: featureRow.implicitHeight + 28
        radius: AppTheme.cardRadius
        color: AppTheme.surface
        border.color: AppTheme.cardBorder

        RowLayout {
            id: featureRow

            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 14

            AppIcon {
                name: feature.iconName
                color: AppTheme.primary
            }
            InfoText {
                objectName: "aboutFeature"
                text: feature.text
                font.pixelSize: 15
                font.weight: Font.Medium
                color: AppTheme.inkOnSurface
            }
        }
    }

    component ContactItem: PressableTile {
        id: contact

        required property string iconName

        Layout.fillWidth: true
        fill: AppTheme.surfaceContainerHighest
        borderColor: AppTheme.surfaceContainerHighest
        radius: 10
        padding: 14

        contentItem: RowLayout {
            spacing: 12

            AppIcon {
                name: contact.iconName
                size: 22
                color: AppTheme.primary
            }
            InfoText {
                text: contact.text
                font.pixelSize: 14
            }
        }
    }

    InfoController {
        id: info
    }

    title: "About Us"

    // Product
    InfoCard {
        padding: 28

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 96
            radius: 24
            color: AppTheme.primaryContainer

            Image {
                objectName: "aboutAppIcon"
                anchors.fill: parent
                anchors.margins: 12
                source: "qrc:/assets/images/app_icon.png"
                fillMode: Image.PreserveAspectFit
                mipmap: true
            }
        }
        InfoText {
            objectName: "aboutProductName"
            Layout.topMargin: 8
            text: "Compactra"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 26
            font.weight: Font.Bold
            color: AppTheme.inkOnSurface
        }
        InfoText {
            objectName: "aboutTagline"
            text: "Fast • Secure • Offline"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
        }
        Row {
            Layout.alignment: Qt.AlignHCenter

            InfoText {
                objectName: "aboutDevelopedBy"
                text: "Developed by "
                font.pixelSize: 13
            }
            InfoText {
                objectName: "aboutMaker"
                text: info.makerName
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppTheme.primary
            }
        }
    }

    // Mission
    InfoCard {
        InfoText {
            text: "Our Mission"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppTheme.inkOnSurface
        }
        InfoText {
            objectName: "aboutMission"
            text: "We build simple, secure and efficient utilities that help users manage, compress and optimize their files effortlessly while preserving privacy, performance and quality."
            lineHeight: 1.4
        }
    }

    InfoText {
        objectName: "aboutHighlights"
        Layout.topMargin: 4
        text: "Highlights"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: AppTheme.inkOnSurface
    }
    FeatureItem {
        iconName: "compress"
        text: "Multi Format Compression"
    }
    FeatureItem {
        iconName: "speed"
        text: "Fast Processing"
    }
    FeatureItem {
        iconName: "storage"
        text: "Smart Storage Optimization"
    }
    FeatureItem {
        iconName: "security"
        text: "Privacy Focused"
    }
    FeatureItem {
        iconName: "offline_bolt"
        text: "Offline Support"
    }

    // Contact
    InfoCard {
        InfoText {
            text: "Get In Touch"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppTheme.inkOnSurface
        }
        ContactItem {
            objectName: "aboutMailLink"
            iconName: "email"
            text: info.supportEmail
            onClicked: info.openSupportMail()
        }
        ContactItem {
            objectName: "aboutWebLink"
            iconName: "language"
            text: info.makerWebsite
            onClicked: info.openMakerWebsite()
        }
    }

    InfoText {
        objectName: "aboutFooter"
        Layout.topMargin: 8
        text: "© " + info.currentYear() + " " + info.makerName + ". All rights reserved."
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 12
        color: AppTheme.hintText
    }
}
