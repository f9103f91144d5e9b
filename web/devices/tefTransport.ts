// The page's access to the TEF manager's files: the host's tef_read, tef_write and
// tef_remove, aimed at the request or the response folder of the TEF settings.
import { invoke } from "../shell/invoke";

/** The two folders of the TEF settings that the transport needs. */
export interface TefFolders {
  reqDir: string;
  respDir: string;
}

/** "req" names the request folder; any other value ("resp") the response folder. */
export type TefWhere = string;

export interface TefTransport {
  write(where: TefWhere, name: string, content: string): Promise<void>;
  /** The file's text, or null when it does not exist. */
  read(where: TefWhere, name: string): Promise<string | null>;
  remove(where: TefWhere, name: string): Promise<void>;
}

/** The transport for `settings`; its folders are read once, now. */
export function openTefTransport(settings: TefFolders): TefTransport {
  const { reqDir, respDir } = settings;
  const dirOf = (where: TefWhere): string => (where === "req" ? reqDir : respDir);
  return {
    async write(where, name, content) {
      await invoke<null>("tef_write", { dir: dirOf(where), name, content });
    },
    async read(where, name) {
      const text = await invoke<string | null>("tef_read", { dir: dirOf(where), name });
      return text ?? null;
    },
    async remove(where, name) {
      await invoke<null>("tef_remove", { dir: dirOf(where), name });
    },
  };
}
