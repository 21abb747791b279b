export default function LoginPage() {
  return (
    <main className="flex min-h-screen items-center justify-center bg-background">
      <h1 className="text-2xl font-bold text-foreground">Sign in to Halvora</h1>
    </main>
  );
}
