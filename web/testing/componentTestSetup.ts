// Component tests (jsdom) wait for what the screen shows with Testing Library's waits.
// On a loaded machine (two test suites and a build sharing two cores) a screen can take
// longer than the default second to reach the state a test waits for; the waits only
// give up later, they pass as soon as the state is there.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/react");
  configure({ asyncUtilTimeout: 5000 });
}

export {};
