import QtQuick
import QtWebEngine
import Compactra

// The web view of a policy page; it reports every loading state to its controller.
WebEngineView {
    property WebPageController controller

    objectName: "policyWebView"
    url: controller ? controller.address : ""
    onLoadingChanged: loadingInfo => controller.loadingStateChanged(loadingInfo.status)
    onRenderProcessTerminated: (terminationStatus, exitCode) => controller.fail("the page's process ended with " + exitCode)
}
