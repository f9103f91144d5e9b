// The camera panel of the sale screen: the picture and what the camera read.
import { useEffect, useRef, useState } from "react";
import { startCameraReader, type CameraReaderOptions } from "../devices/camera";

export interface CameraReaderProps {
  onCode: (code: string) => void;
  onClose: () => void;
  /** How the reader reaches the camera and the detector (the page's own by default). */
  options?: CameraReaderOptions;
}

export function CameraReader({ onCode, onClose, options }: CameraReaderProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const onCodeRef = useRef(onCode);
  onCodeRef.current = onCode;
  const optionsRef = useRef(options);
  const [status, setStatus] = useState("");
  const [last, setLast] = useState("");

  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    let gone = false;
    let stop: (() => void) | null = null;
    void startCameraReader(
      video,
      (code) => {
        if (gone) return;
        setLast(code);
        onCodeRef.current(code);
      },
      (text) => {
        if (!gone) setStatus(text);
      },
      optionsRef.current,
    ).then((stopReader) => {
      // Gone before the camera opened: switch it off as soon as it is on.
      if (gone) stopReader();
      else stop = stopReader;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const line = status || (last ? "Lido: " + last : "Aponte a câmera para o código de barras ou o QR");
  return (
    <section className="camera" aria-label="Câmera como leitor">
      <video ref={videoRef} muted playsInline aria-label="Imagem da câmera" />
      <div className="camera-info">
        <p role="status">{line}</p>
        <button type="button" className="secondary" tabIndex={-1} onClick={onClose}>
          Fechar câmera
        </button>
      </div>
    </section>
  );
}
