// Assets imported for their URL: the bundler emits the file and answers its path.
declare module "*.wasm?url" {
  const url: string;
  export default url;
}
