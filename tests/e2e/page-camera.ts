// Inside the real host's page: the camera reader of the program's own build (its
// camera module loaded from the embedded assets) opened on the machine's camera,
// and plain capture requests whose outcome the host's permission rule decides.

interface CameraModule {
  startCameraReader(video: HTMLVideoElement, onCode: (code: string) => void, onStatus: (text: string) => void): Promise<() => void>;
}

/** Opens the reader and answers the first code it accepts, or the first status text it shows. */
async function readCode(chunk: string): Promise<{ code?: string; status?: string; camera: string }> {
  const camera = (await import(/* @vite-ignore */ new URL(`assets/${chunk}`, location.href).href)) as CameraModule;
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  document.body.append(video);
  let settle: (outcome: { code?: string; status?: string }) => void = () => undefined;
  const outcome = new Promise<{ code?: string; status?: string }>((resolve) => (settle = resolve));
  const stop = await camera.startCameraReader(video, (code) => settle({ code }), (status) => settle({ status }));
  const stream = video.srcObject as MediaStream | null;
  const label = stream?.getVideoTracks()[0]?.label ?? "";
  const first = await outcome;
  stop();
  video.remove();
  return { ...first, camera: label };
}

/** "permitido" when the page gets the devices asked for, else the refusal's name. */
async function ask(constraints: MediaStreamConstraints): Promise<string> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    for (const track of stream.getTracks()) track.stop();
    return "permitido";
  } catch (error) {
    return (error as Error).name;
  }
}

(globalThis as Record<string, unknown>).varuCamera = { readCode, ask };
