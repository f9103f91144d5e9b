/*
 * A GStreamer device provider for the end-to-end runs: one camera whose picture is the
 * PNG file named by VARU_TEST_CAMERA_IMAGE, shown still at 640x480, and one microphone
 * playing a tone. WebKit lists them like real devices when GST_PLUGIN_PATH names the
 * folder of this module, so a page's getUserMedia reaches the host's permission rule and
 * the camera reader sees a code the test chose.
 */
#include <gst/gst.h>

typedef struct {
  GstDevice parent;
} TestDevice;
typedef struct {
  GstDeviceClass parent_class;
} TestDeviceClass;
G_DEFINE_TYPE(TestDevice, test_device, GST_TYPE_DEVICE)

static GstElement* test_device_create_element(GstDevice* device, const gchar* name) {
  gchar* description;
  if (gst_device_has_classes(device, "Video")) {
    const gchar* image = g_getenv("VARU_TEST_CAMERA_IMAGE");
    gchar* location = g_strescape(image ? image : "", NULL);
    description = g_strdup_printf(
        "filesrc location=\"%s\" ! pngdec ! videoconvert ! videoscale"
        " ! video/x-raw,format=I420,width=640,height=480,pixel-aspect-ratio=1/1"
        " ! imagefreeze is-live=true ! video/x-raw,framerate=30/1 ! videoconvert ! videoscale ! videorate",
        location);
    g_free(location);
  } else {
    description = g_strdup("audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample");
  }
  GError* error = NULL;
  GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
  g_free(description);
  if (bin == NULL) {
    g_printerr("test camera: %s\n", error != NULL ? error->message : "no element");
    g_clear_error(&error);
    return NULL;
  }
  if (name != NULL) gst_object_set_name(GST_OBJECT(bin), name);
  return bin;
}

static void test_device_class_init(TestDeviceClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = test_device_create_element;
}

static void test_device_init(TestDevice* self) { (void)self; }

static GstDevice* new_device(const gchar* name, const gchar* device_class, const gchar* caps_text) {
  GstCaps* caps = gst_caps_from_string(caps_text);
  GstStructure* properties = gst_structure_new("properties", "device.api", G_TYPE_STRING, "varu-test", NULL);
  GstDevice* device = g_object_new(test_device_get_type(), "display-name", name, "device-class", device_class, "caps",
                                   caps, "properties", properties, NULL);
  gst_caps_unref(caps);
  gst_structure_free(properties);
  return device;
}

typedef struct {
  GstDeviceProvider parent;
} TestProvider;
typedef struct {
  GstDeviceProviderClass parent_class;
} TestProviderClass;
G_DEFINE_TYPE(TestProvider, test_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* test_provider_probe(GstDeviceProvider* provider) {
  (void)provider;
  GList* devices = NULL;
  devices = g_list_append(devices, new_device("Varu test camera", "Video/Source",
                                              "video/x-raw,format=I420,width=640,height=480,framerate=30/1"));
  devices = g_list_append(devices, new_device("Varu test microphone", "Audio/Source",
                                              "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
  return devices;
}

static void test_provider_class_init(TestProviderClass* klass) {
  GstDeviceProviderClass* provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
  provider_class->probe = test_provider_probe;
  gst_device_provider_class_set_static_metadata(provider_class, "Varu test devices", "Source/Audio/Video",
                                                "A still picture as a camera and a tone as a microphone", "Varu PDV");
}

static void test_provider_init(TestProvider* self) { (void)self; }

static gboolean plugin_init(GstPlugin* plugin) {
  return gst_device_provider_register(plugin, "varutestdeviceprovider", GST_RANK_PRIMARY, test_provider_get_type());
}

#define PACKAGE "varu-pdv"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, varutestdevices, "Test devices for the end-to-end runs",
                  plugin_init, "1.0", "LGPL", "varu-pdv", "https://varu.com.br")
