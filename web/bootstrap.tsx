// The page's start: the customer display with the URL parameter `display`, else the application.
import type { ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { CustomerDisplay } from "./screens/display/CustomerDisplay";

/** Whether the page's query asks for the customer display (`display`, with any value or none). */
export function isDisplayPage(search: string): boolean {
  return new URLSearchParams(search).has("display");
}

/** Renders the page's one root component into #root. */
export function bootstrap(doc: Document, search: string, app: () => ReactNode): Root {
  const element = doc.getElementById("root");
  if (!element) throw new Error("elemento #root não encontrado");
  const root = createRoot(element);
  root.render(isDisplayPage(search) ? <CustomerDisplay /> : app());
  return root;
}
