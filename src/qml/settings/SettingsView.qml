import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The list that leads to the information screens and the policy pages.
InfoPage {
    id: screen

    component HeaderCard: Rectangle {
        Layout.fillWidth: true
        implicitHeight: headerRow.implicitHeight + 32
        radius: AppTheme.cardRadius
        color: AppTheme.surface
        border.color: AppTheme.cardBorder

        RowLayout {
            id: headerRow

            anchors.fill: parent
            anchors.margins: 16
            spacing: 16

            Rectangle {
                implicitWidth: 56
                implicitHeight: 56
                radius: 12
                color: AppTheme.primaryContainer

                Image {
                    objectName: "settingsAppIcon"
                    anchors.fill: parent
                    anchors.margins: 6
                    source: "qrc:/assets/images/app_icon.png"
                    fillMode: Image.PreserveAspectFit
                    mipmap: true
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                ScaledLabel {
                    objectName: "settingsProductName"
                    Layout.fillWidth: true
                    text: "Compactra"
                    font: AppTextStyles.bold16
                    color: AppTextStyles.color
                }
                Label {
                    objectName: "settingsMakerLine"
                    Layout.fillWidth: true
                    text: "Varnholt • v1.0.0.0"
                    font: AppTypography.bodyMedium.font
                    color: AppTypography.bodyMedium.color
                }
            }
        }
    }

    component SectionTitle: ScaledLabel {
        Layout.topMargin: 8
        font: AppTextStyles.medium18
        color: AppTextStyles.color
    }

    component SettingsTile: PressableTile {
        id: tile

        required property string iconName
        required property string title
        required property string subtitle
        required property string target

        Layout.fillWidth: true
        text: title
        Accessible.description: subtitle
        onClicked: Navigator.open(target)

        contentItem: RowLayout {
            spacing: 16

            IconBadge {
                iconName: tile.iconName
                outlined: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "settingsTileTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    font: AppTypography.titleMedium.font
                    color: AppTypography.titleMedium.color
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "settingsTileSubtitle"
                    Layout.fillWidth: true
                    text: tile.subtitle
                    font: AppTypography.bodyMedium.font
                    color: AppTypography.bodyMedium.color
                    elide: Text.ElideRight
                }
            }
            AppIcon {
                name: "chevron_right"
                color: AppTheme.inkOnSurfaceVariant
            }
        }
    }

    title: "Settings"
    barColor: AppTheme.surface

    HeaderCard { }
    SectionTitle {
        objectName: "settingsSection"
        text: "General"
    }
    SettingsTile {
        objectName: "settingsTile-AboutUsView"
        iconName: "info"
        title: "About"
        subtitle: "Compactra"
        target: "AboutUsView"
    }
    SettingsTile {
        objectName: "settingsTile-FAQView"
        iconName: "help"
        title: "FAQ"
        subtitle: "Common questions and answers"
        target: "FAQView"
    }
    SettingsTile {
        objectName: "settingsTile-SupportView"
        iconName: "support_agent"
        title: "Support"
        subtitle: "Contact the team"
        target: "SupportView"
    }
    SettingsTile {
        objectName: "settingsTile-PrivacyPolicyWindowsView"
        iconName: "privacy_tip"
        title: "Privacy Policy"
        subtitle: "Read how data is handled"
        target: "PrivacyPolicyWindowsView"
    }
    SettingsTile {
        objectName: "settingsTile-TermsConditionWindowsView"
        iconName: "description"
        title: "Terms & Conditions"
        subtitle: "Review the terms of use"
        target: "TermsConditionWindowsView"
    }
}
