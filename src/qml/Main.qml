import QtQuick
import QtQuick.Controls.Basic
import Compactra

ApplicationWindow {
    id: window

    width: DesignScaler.designWidth
    height: DesignScaler.designHeight
    visible: true
    title: ""
    color: AppTheme.pageBackground

    // A text given no style of its own is body medium. The palette is fixed so that a
    // system in dark mode shows the same light appearance.
    font: AppTypography.bodyMedium.font
    palette.windowText: AppTypography.bodyMedium.color
    palette.text: AppTheme.inkOnSurface
    palette.window: AppTheme.pageBackground
    palette.base: AppTheme.surface
    palette.button: AppTheme.surface
    palette.buttonText: AppTheme.inkOnSurface
    palette.highlight: AppTheme.primary
    palette.highlightedText: AppTheme.inkOnPrimary
    palette.placeholderText: AppTheme.hintText
    palette.toolTipBase: AppTheme.inverseSurface
    palette.toolTipText: AppTheme.inkOnInverseSurface

    Binding {
        target: DesignScaler
        property: "windowWidth"
        value: window.width
    }

    StackView {
        id: stack

        objectName: "pageStack"
        anchors.fill: parent
        initialItem: HomeScreen { }

        pushEnter: Transition {
            NumberAnimation { property: "x"; from: stack.width * 0.08; to: 0; duration: Navigator.transitionMs; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Navigator.transitionMs }
        }
        pushExit: Transition {
            PauseAnimation { duration: Navigator.transitionMs }
        }
        popEnter: Transition {
            PauseAnimation { duration: Navigator.transitionMs }
        }
        popExit: Transition {
            NumberAnimation { property: "x"; from: 0; to: stack.width * 0.08; duration: Navigator.transitionMs; easing.type: Easing.InCubic }
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Navigator.transitionMs }
        }
    }

    // A pushed page: the screen with its controller, and the report that lets the
    // registry release the page's controllers once its exit transition has ended.
    Component {
        id: pageFrame

        Item {
            id: page

            required property int pageId
            required property url source
            required property QtObject controller

            StackView.onRemoved: Navigator.pageDisposed(pageId)

            Loader {
                anchors.fill: parent
                Component.onCompleted: {
                    if (page.controller)
                        setSource(page.source, { controller: page.controller })
                    else
                        setSource(page.source)
                }
            }
        }
    }

    Connections {
        target: Navigator

        function onPushRequested(source: string, pageId: int, controller: QtObject) {
            stack.push(pageFrame, { pageId: pageId, source: Qt.resolvedUrl(source), controller: controller })
        }
        function onPopRequested() {
            stack.pop()
        }
    }

    NotificationBanner {
        z: 10
    }
}
