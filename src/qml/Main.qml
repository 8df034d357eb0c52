import QtQuick
import QtQuick.Controls.Basic
import Compactra

ApplicationWindow {
    id: window

    // Where the keyboard was on each covered page, given back when the page is uncovered.
    property var coveredFocus: []
    // Bound from the start, so that the first key pressed is already seen.
    readonly property bool keyboardInUse: KeyboardUse.active

    // The keyboard goes to `page`'s first control when the keyboard is in use, else to
    // the page itself, from where Tab reaches that control first.
    function focusPage(page: Item) {
        if (!page)
            return
        if (!window.keyboardInUse) {
            page.forceActiveFocus()
            return
        }
        const first = page.nextItemInFocusChain(true)
        if (first && window.holds(page, first))
            first.forceActiveFocus(Qt.TabFocusReason)
        else
            page.forceActiveFocus()
    }

    function holds(page: Item, item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === page)
                return true
        }
        return false
    }

    width: DesignScaler.designWidth
    height: DesignScaler.designHeight
    visible: true
    // The window's name for the window manager and assistive technology.
    title: "Compactra"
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

    // The ways back of every desktop program; none on the home page.
    Shortcut {
        sequences: ["Escape", "Alt+Left", "Backspace", "Back"]
        enabled: Navigator.depth > 1
        onActivated: Navigator.back()
    }

    // A quit as closing the window does, from any page.
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: window.close()
    }

    StackView {
        id: stack

        objectName: "pageStack"
        anchors.fill: parent
        initialItem: HomeScreen {
            controller: Navigator.homeController as HomeController
        }

        // A page that comes in takes the keyboard; one uncovered may get back its own below.
        onCurrentItemChanged: window.focusPage(currentItem)

        // The mouse's back button, wherever it is pressed.
        TapHandler {
            acceptedButtons: Qt.BackButton
            onTapped: Navigator.back()
        }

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
    // registry release the page's controllers once its exit transition has ended. A
    // scope of its own, so that the focus the stack gives the page reaches the control
    // that took it.
    Component {
        id: pageFrame

        FocusScope {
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
            window.coveredFocus.push(window.activeFocusItem)
            stack.push(pageFrame, { pageId: pageId, source: Qt.resolvedUrl(source), controller: controller })
        }
        function onPopRequested() {
            stack.pop()
            const before = window.coveredFocus.pop()
            if (window.keyboardInUse && before && window.holds(stack.currentItem, before))
                before.forceActiveFocus(Qt.TabFocusReason)
            else
                window.focusPage(stack.currentItem)
        }
    }

    NotificationBanner {
        z: 10
    }
}
