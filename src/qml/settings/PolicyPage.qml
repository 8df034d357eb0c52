import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Compactra

// One web page inside the program. The web view itself is made only once the web
// engine has started, in its own file, so that a machine without the engine still
// shows this page and its way back.
Rectangle {
    id: screen

    required property url address

    color: AppTheme.pageBackground
    Component.onCompleted: web.start()

    WebPageController {
        id: web

        address: screen.address
    }

    Rectangle {
        id: bar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitHeight: 56
        color: AppTheme.surface

        IconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            tooltip: "Back"
            ink: AppTheme.black
            focus: true
            onClicked: {
                web.close()
                Navigator.back()
            }
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom

        Label {
            objectName: "webViewWaiting"
            anchors.centerIn: parent
            visible: !web.initialized
            text: "Initializing WebView..."
            font.family: AppTheme.infoFontFamily
            font.pixelSize: 14
            color: "#8A000000"
        }
        Loader {
            id: view

            anchors.fill: parent
            active: web.initialized
            source: "web/PolicyWebView.qml"
            onStatusChanged: {
                if (status === Loader.Error)
                    web.fail("the web view could not be created")
            }
        }
        Binding {
            target: view.item
            property: "controller"
            value: web
            when: view.status === Loader.Ready
        }
        Rectangle {
            objectName: "webViewOverlay"
            anchors.fill: parent
            visible: web.isLoading
            color: screen.color

            BusyIndicator {
                id: spinner

                objectName: "webViewSpinner"
                anchors.centerIn: parent
                running: parent.visible

                // A thin blue ring with a gap, turning.
                contentItem: Shape {
                    implicitWidth: 36
                    implicitHeight: 36

                    ShapePath {
                        strokeColor: AppTheme.primary
                        strokeWidth: 2.5
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap

                        PathAngleArc {
                            centerX: 18
                            centerY: 18
                            radiusX: 16
                            radiusY: 16
                            startAngle: 0
                            sweepAngle: 270
                        }
                    }
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                        running: spinner.running
                    }
                }
            }
        }
    }
}
